// The rollback state reader: instance records into room or detached instances, values with their shared arrays and objects, and the instances they name settled last.
#include "multiplayer/RollbackDeserializer.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Files/Support/Support_Assert.h"
#include "multiplayer/RollbackStateFormat.h"

#include <cstring>

namespace {

// What a field reads as once the buffer has ended.
constexpr int32_t kPastEnd = -3;

// The least bytes each counted item can take, which bound the counts a state claims: a variable (an
// empty name and a kind word), an array element (a kind word), a curve channel (an empty name and
// three words) and a curve point (six floats).
constexpr uint32_t kLeastVariableBytes = 1 + 4;
constexpr uint32_t kLeastElementBytes = 4;
constexpr uint32_t kLeastChannelBytes = 1 + 3 * 4;
constexpr uint32_t kLeastPointBytes = 6 * 4;

// The instance's own place in the room: on a layer, in the collision index, bound by a sequence and
// on the inactive list. A record never changes these.
constexpr uint32_t kKeptFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE | INSTANCE_FLAG_IN_SEQUENCE |
                                INSTANCE_FLAG_ACTIVATION_LISTED | INSTANCE_FLAG_SEQUENCE_BOUND;

// Class name of the structs a state makes again.
constexpr const char* kStructClassName = "___struct___";

constexpr int32_t kMotionFields = 13;
constexpr int32_t kImageFields = 6;

// The fixed fields of an instance record, read whole before any is applied.
struct FixedRecord {
    uint32_t flags;
    int32_t objectIndex;
    int32_t spriteIndex;
    float sequence[3];
    float image[kImageFields];  // index, speed, x scale, y scale, angle, alpha
    uint32_t blend;
    int32_t maskIndex;
    float depth;
    float motion[kMotionFields];  // x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction,
                                  // gravity direction, gravity, hspeed, vspeed
    float box[4];                 // left, right, top, bottom
    int32_t persistent;
    int32_t alarms[INSTANCE_ALARM_COUNT];
    bool hasPath;
    PathState path;
    int16_t mouseOver;
    float lastImageNumber;
};

bool Take(IBuffer* buffer, void* out, uint32_t count, bool* pastEnd)
{
    if (buffer->BytesLeft() < count) {
        buffer->position = buffer->size > buffer->position ? buffer->size : buffer->position;
        *pastEnd = true;
        return false;
    }
    std::memcpy(out, buffer->data + buffer->position, count);
    buffer->position += count;
    return true;
}

template <typename T>
T Field(IBuffer* buffer, bool* pastEnd)
{
    T value;
    if (!Take(buffer, &value, sizeof value, pastEnd)) {
        value = static_cast<T>(kPastEnd);
    }
    return value;
}

// A zero-terminated text in the buffer itself (valid until the buffer changes) and its length, or
// null when no terminator comes before the buffer's end. Texts are short: a byte scan beats a call
// into the C runtime.
const char* Text(IBuffer* buffer, bool* pastEnd, uint32_t* length = nullptr)
{
    const uint32_t left = buffer->BytesLeft();
    const char* start = reinterpret_cast<const char*>(buffer->data + buffer->position);
    uint32_t count = 0;
    while (count < left && start[count] != '\0') {
        ++count;
    }
    if (count == left) {
        buffer->position = buffer->size > buffer->position ? buffer->size : buffer->position;
        *pastEnd = true;
        return nullptr;
    }
    buffer->position += count + 1;
    if (length != nullptr) {
        *length = count;
    }
    return start;
}

// A name of 1 to kShortName bytes as two words (loaded overlapping, so only its own bytes are read):
// equal keys mean equal names.
constexpr uint32_t kShortName = 16;

void MakeNameKey(const char* name, uint32_t length, Rollback::NameKey* key)
{
    key->length = length;
    key->head = 0;
    key->tail = 0;
    if (length >= 8) {
        std::memcpy(&key->head, name, 8);
        std::memcpy(&key->tail, name + length - 8, 8);
    } else if (length >= 4) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, name, 4);
        std::memcpy(&tail, name + length - 4, 4);
        key->head = head;
        key->tail = tail;
    } else {
        for (uint32_t i = 0; i < length; ++i) {
            key->head |= static_cast<uint64_t>(static_cast<uint8_t>(name[i])) << (8 * i);
        }
    }
}

// A count the rest of the buffer can hold at least items of leastBytes each; a larger one is
// reported (what it counts named) and refused.
bool CountFits(IBuffer* buffer, int32_t count, uint32_t leastBytes, const char* what)
{
    if (count <= 0 || static_cast<uint64_t>(count) <= buffer->BytesLeft() / leastBytes) {
        return true;
    }
    VM_Error("Rollback state claims %d %s but holds %u more bytes (malformed input?).", count, what,
             buffer->BytesLeft());
    return false;
}

bool ReadFixedRecord(IBuffer* buffer, FixedRecord* r)
{
    if (buffer->BytesLeft() < ROLLBACK_INSTANCE_RECORD_BYTES) {
        VM_Error("Rollback state ends inside an instance record (malformed input?).");
        return false;
    }
    bool pastEnd = false;
    r->flags = Field<uint32_t>(buffer, &pastEnd);
    r->objectIndex = Field<int32_t>(buffer, &pastEnd);
    r->spriteIndex = Field<int32_t>(buffer, &pastEnd);
    Take(buffer, r->sequence, sizeof r->sequence, &pastEnd);
    Take(buffer, r->image, sizeof r->image, &pastEnd);
    r->blend = Field<uint32_t>(buffer, &pastEnd);
    r->maskIndex = Field<int32_t>(buffer, &pastEnd);
    r->depth = Field<float>(buffer, &pastEnd);
    Take(buffer, r->motion, sizeof r->motion, &pastEnd);
    Take(buffer, r->box, sizeof r->box, &pastEnd);
    r->persistent = Field<int32_t>(buffer, &pastEnd);
    Take(buffer, r->alarms, sizeof r->alarms, &pastEnd);
    r->hasPath = Field<int32_t>(buffer, &pastEnd) == 1;
    if (r->hasPath) {
        // The path record, then the mouse state, the frame count and the variable count.
        if (buffer->BytesLeft() < ROLLBACK_PATH_RECORD_BYTES + 2 + 4 + 4) {
            VM_Error("Rollback state ends inside an instance record (malformed input?).");
            return false;
        }
        PathState& p = r->path;
        p.pathIndex = Field<int32_t>(buffer, &pastEnd);
        p.position = Field<float>(buffer, &pastEnd);
        p.positionPrevious = Field<float>(buffer, &pastEnd);
        p.speed = Field<float>(buffer, &pastEnd);
        p.scale = Field<float>(buffer, &pastEnd);
        p.orientation = Field<float>(buffer, &pastEnd);
        p.endAction = Field<int32_t>(buffer, &pastEnd);
        p.originX = Field<float>(buffer, &pastEnd);
        p.originY = Field<float>(buffer, &pastEnd);
        p.timelineIndex = Field<int32_t>(buffer, &pastEnd);
        p.timelinePrevious = Field<float>(buffer, &pastEnd);
        p.timelinePosition = Field<float>(buffer, &pastEnd);
        p.timelineSpeed = Field<float>(buffer, &pastEnd);
    }
    r->mouseOver = Field<int16_t>(buffer, &pastEnd);
    r->lastImageNumber = Field<float>(buffer, &pastEnd);
    SUPPORT_ASSERT(!pastEnd);
    return true;
}

void ApplyFixedRecord(const FixedRecord& r, CInstance* instance, bool isNew)
{
    // An existing instance keeps its object (it may have changed since); a new one is bound first,
    // so the object's defaults do not override the record's flags.
    if (isNew) {
        instance->SetObjectIndex(r.objectIndex, (r.flags & INSTANCE_FLAG_DEACTIVATED) == 0);
    }
    instance->instanceFlags = (r.flags & ~kKeptFlags) | (instance->instanceFlags & kKeptFlags);
    instance->spriteIndex = r.spriteIndex;
    std::memcpy(instance->sequenceValues, r.sequence, sizeof r.sequence);
    float* image[kImageFields] = {&instance->imageIndex, &instance->imageSpeed, &instance->imageXScale,
                                  &instance->imageYScale, &instance->imageAngle, &instance->imageAlpha};
    for (int32_t i = 0; i < kImageFields; ++i) {
        *image[i] = r.image[i];
    }
    instance->imageBlend = r.blend;
    instance->maskIndex = r.maskIndex;
    instance->depth = r.depth;
    float* motion[kMotionFields] = {&instance->x,         &instance->y,         &instance->xstart,
                                    &instance->ystart,    &instance->xprevious, &instance->yprevious,
                                    &instance->direction, &instance->speed,     &instance->friction,
                                    &instance->gravityDirection, &instance->gravity, &instance->hspeed,
                                    &instance->vspeed};
    for (int32_t i = 0; i < kMotionFields; ++i) {
        *motion[i] = r.motion[i];
    }
    instance->bbox[BOX_LEFT] = r.box[0];
    instance->bbox[BOX_RIGHT] = r.box[1];
    instance->bbox[BOX_TOP] = r.box[2];
    instance->bbox[BOX_BOTTOM] = r.box[3];
    if (r.persistent != 0) {
        instance->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    } else {
        instance->instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;
    }
    std::memcpy(instance->alarm, r.alarms, sizeof r.alarms);
    if (r.hasPath) {
        PathState* path = instance->GetPathState();
        const PathState& p = r.path;
        path->pathIndex = p.pathIndex;
        instance->SetPathPosition(p.position);
        instance->SetPathPositionPrevious(p.positionPrevious);
        path->speed = p.speed;
        path->scale = p.scale;
        path->orientation = p.orientation;
        path->endAction = p.endAction;
        path->originX = p.originX;
        path->originY = p.originY;
        path->timelineIndex = p.timelineIndex;
        path->timelinePrevious = p.timelinePrevious;
        path->timelinePosition = p.timelinePosition;
        path->timelineSpeed = p.timelineSpeed;
    }
    instance->mouseOverState = static_cast<uint16_t>(r.mouseOver);
    instance->lastFrameCount = r.lastImageNumber;
}

void SetObject(RValue* value, KVObjectBase* object, const Rollback::ValuePlace& owner)
{
    value->obj = object;
    value->flags = 0;
    value->kind = KIND_OBJECT;
    if (object != nullptr && owner.holder != nullptr) {
        GC_WriteBarrier(owner.holder, object);
    }
}

// The value a missing array or object leaves.
void SetNoObject(RValue* value, int32_t objectKind)
{
    value->i64 = 0;
    value->flags = 0;
    value->kind = objectKind == OBJECT_KIND_ARRAY ? KIND_ARRAY : KIND_OBJECT;
}

// Moves a value read into a slot of its holder (the slot's old content released).
void StoreInto(RValue* slot, RValue* value, KVObjectBase* holder)
{
    {
        GCContextScope context(holder);
        RValue_Set(slot, value);
    }
    RValue_FreeIfOwning(value);
}

}  // namespace

namespace Rollback {

Deserializer::Deserializer(const std::vector<int32_t>& ids) : m_ids(ids) {}

Deserializer::~Deserializer() = default;

void Deserializer::Renumber(int32_t listedId, int32_t newId)
{
    m_renumbered.Insert(listedId, newId);
}

void Deserializer::RegisterRef(int32_t refId, const RValue& value)
{
    // A state numbers its arrays and objects from 0 in the order it writes them.
    if (refId >= 0 && static_cast<size_t>(refId) == m_orderedRefs.size()) {
        m_orderedRefs.push_back(value);
    } else if (refId >= 0 && static_cast<size_t>(refId) < m_orderedRefs.size()) {
        m_orderedRefs[static_cast<size_t>(refId)] = value;
    } else {
        m_refs.Insert(refId, value);
    }
}

const RValue* Deserializer::FindRef(int32_t refId) const
{
    if (refId >= 0 && static_cast<size_t>(refId) < m_orderedRefs.size()) {
        return &m_orderedRefs[static_cast<size_t>(refId)];
    }
    return m_refs.Find(refId);
}

int32_t Deserializer::CurrentId(int32_t id) const
{
    const int32_t* renumbered = m_renumbered.Find(id);
    return renumbered != nullptr ? *renumbered : id;
}

bool Deserializer::ReadInstance(IBuffer* buffer, CInstance* instance, bool isNew)
{
    FixedRecord record;
    if (!ReadFixedRecord(buffer, &record)) {
        return false;
    }
    ApplyFixedRecord(record, instance, isNew);
    return ReadVariables(buffer, Instance_AsObject(instance), Instance_AsObject(instance));
}

bool Deserializer::ReadVariables(IBuffer* buffer, KVObjectBase* self, KVObjectBase* target)
{
    bool pastEnd = false;
    const int32_t count = Field<int32_t>(buffer, &pastEnd);
    if (pastEnd || !CountFits(buffer, count, kLeastVariableBytes, "variables")) {
        return false;
    }
    ++m_depth;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        ok = ReadVariable(buffer, self, target, static_cast<uint32_t>(i));
    }
    --m_depth;
    return ok;
}

int32_t Deserializer::VariableId(const char* name, uint32_t length, KVObjectBase* target, uint32_t ordinal)
{
    // The records of one state name the same few variables in the same order, record after record:
    // the name last met at this depth and place in a list is most likely the one met now.
    NameKey key;
    if (length == 0 || length > kShortName || m_depth > kNameDepths || ordinal >= kNameOrdinals) {
        return Code_Variable_FindOrAdd(target, name);
    }
    MakeNameKey(name, length, &key);
    KnownName& known = m_knownNames[m_depth - 1][ordinal];
    if (known.id < 0 || known.key.length != key.length || known.key.head != key.head || known.key.tail != key.tail) {
        known.id = Code_Variable_FindOrAdd(target, name);
        known.key = key;
    }
    return known.id;
}

bool Deserializer::ReadVariable(IBuffer* buffer, KVObjectBase* self, KVObjectBase* target, uint32_t ordinal)
{
    bool pastEnd = false;
    uint32_t length = 0;
    const char* name = Text(buffer, &pastEnd, &length);
    if (name == nullptr) {
        return false;
    }
    const int32_t id = VariableId(name, length, target, ordinal);
    RValue* slot = target->IsExtensible() ? target->GetOrCreateVarById(id) : nullptr;
    if (slot == nullptr) {
        // Read, so the state stays in step, and dropped.
        RValue dropped = RValue_MakeUndefined();
        const bool read = ReadValue(buffer, self, ValuePlace{}, &dropped);
        RValue_FreeIfOwning(&dropped);
        return read;
    }
    // The value is read straight into the variable (with the barrier from the holder), after the old
    // one is let go as an assignment would.
    const RValue old = *slot;
    RValue_FreeIfOwning(slot);
    const bool read = ReadValue(buffer, self, ValuePlace{ValuePlace::Slot::Variable, target, id, nullptr}, slot);
    if (slot->Kind() == KIND_UNDEFINED && old.KindIn(KIND_MASK_COLLECTED)) {
        GC_NoteGenerationWritten(old.Kind() == KIND_ARRAY ? RefArray_HolderObject(old.arr) : old.obj);
    }
    return read;
}

bool Deserializer::ReadValue(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value)
{
    bool pastEnd = false;
    *value = RValue_MakeUndefined();
    const auto kindWord = Field<uint32_t>(buffer, &pastEnd);
    if (pastEnd) {
        VM_Error("Invalid RValue in deserialisation.");
        return false;
    }
    switch (kindWord & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL:
        value->real = Field<double>(buffer, &pastEnd);
        value->kind = kindWord;
        break;
    case KIND_STRING: {
        const char* text = Text(buffer, &pastEnd);
        if (text != nullptr) {
            RValue_InitString(value, text);
        }
        break;
    }
    case KIND_PTR:
    case KIND_INT64:
        value->i64 = Field<int64_t>(buffer, &pastEnd);
        value->kind = kindWord;
        break;
    case KIND_UNDEFINED:
    case KIND_NULL:
        value->kind = kindWord;
        break;
    case KIND_INT32:
        value->i32 = Field<int32_t>(buffer, &pastEnd);
        value->kind = kindWord;
        break;
    case KIND_OBJECT:
    case KIND_ARRAY:
        return ReadContainer(buffer, self, owner, value, kindWord & KIND_MASK);
    case KIND_REF:
        return ReadInstanceReference(buffer, value);
    default:
        // Kinds a state never holds: nothing follows their kind word.
        VM_Error("Invalid RValue in deserialisation.");
        break;
    }
    return !pastEnd;
}

bool Deserializer::ReadContainer(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value,
                                 uint32_t kind)
{
    // Each level is a few frames of this walk on the caller's stack: a state nested deeper than any
    // game's data is refused before it can overflow it.
    if (m_nesting >= ROLLBACK_NESTING_LIMIT) {
        VM_Error("Rollback state nests arrays and structs more than %d deep (malformed input?).",
                 static_cast<int>(ROLLBACK_NESTING_LIMIT));
        return false;
    }
    ++m_nesting;
    const bool read = kind == KIND_ARRAY ? ReadArray(buffer, self, owner, value) : ReadObject(buffer, self, owner, value);
    --m_nesting;
    return read;
}

bool Deserializer::ReadInstanceReference(IBuffer* buffer, RValue* value)
{
    bool pastEnd = false;
    const auto tag = Field<uint32_t>(buffer, &pastEnd);
    const auto index = Field<int32_t>(buffer, &pastEnd);
    if (pastEnd) {
        return false;
    }
    int32_t id = index;
    if (tag == INSTANCE_REF_TAG && index >= 0 && !m_ids.empty()) {
        if (static_cast<size_t>(index) < m_ids.size()) {
            id = m_ids[static_cast<size_t>(index)];
        } else {
            VM_Error("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in "
                     "[0, %d].",
                     index, static_cast<int32_t>(m_ids.size()));
        }
    }
    *value = RValue_MakeRef(tag, id);
    return true;
}

bool Deserializer::ReadArray(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value)
{
    SetNoObject(value, OBJECT_KIND_ARRAY);
    const Prefix prefix = ReadReference(buffer, OBJECT_KIND_ARRAY, value, self, owner);
    if (prefix != Prefix::ContentFollows) {
        return prefix == Prefix::Done;
    }
    bool pastEnd = false;
    const int32_t length = Field<int32_t>(buffer, &pastEnd);
    RefArray* array = value->arr;
    if (pastEnd || array == nullptr || !CountFits(buffer, length, kLeastElementBytes, "array elements")) {
        return false;
    }
    if (length <= 0) {
        return true;
    }
    if (!RefArray_GrowToInclude(array, length - 1)) {
        return false;
    }
    KVObjectBase* holder = RefArray_HolderObject(array);
    for (int32_t i = 0; i < length; ++i) {
        // The elements hold the number 0: a value is read straight into its slot.
        const ValuePlace place{ValuePlace::Slot::Element, holder, i, array};
        if (!ReadValue(buffer, self, place, &array->elements[i])) {
            return false;
        }
    }
    return true;
}

bool Deserializer::ReadObject(IBuffer* buffer, KVObjectBase* self, const ValuePlace& owner, RValue* value)
{
    bool pastEnd = false;
    SetNoObject(value, OBJECT_KIND_STRUCT);
    const bool isNull = Field<int32_t>(buffer, &pastEnd) != 0;
    if (pastEnd || isNull) {
        return !pastEnd;
    }
    const int32_t objectKind = Field<int32_t>(buffer, &pastEnd);
    if (objectKind == OBJECT_KIND_INSTANCE) {
        const int32_t id = Field<int32_t>(buffer, &pastEnd);
        const int32_t objectIndex = Field<int32_t>(buffer, &pastEnd);
        if (pastEnd) {
            return false;
        }
        if (id == -1) {
            SetObject(value, self, owner);
            return true;
        }
        CInstance* instance = Instance_Find(CurrentId(id));
        if (instance != nullptr) {
            SetObject(value, Instance_AsObject(instance), owner);
        } else if (owner.slot != ValuePlace::Slot::None) {
            m_pending.push_back(Pending{owner, id, objectIndex});
        }
        return true;
    }
    if (pastEnd) {
        return false;
    }
    const Prefix prefix = ReadReference(buffer, objectKind, value, self, owner);
    if (prefix != Prefix::ContentFollows) {
        return prefix == Prefix::Done;
    }
    KVObjectBase* object = value->Kind() == KIND_OBJECT ? value->obj : nullptr;
    bool ok = true;
    if (object != nullptr) {
        switch (objectKind) {
        case OBJECT_KIND_ANIMCURVE:
            ok = ReadCurve(buffer, static_cast<CAnimCurve*>(object));
            break;
        case OBJECT_KIND_ANIMCURVE_CHANNEL:
            ok = ReadCurveChannel(buffer, static_cast<CAnimCurveChannel*>(object));
            break;
        case OBJECT_KIND_CURVE_POINT:
            ok = ReadCurvePoint(buffer, static_cast<CCurvePoint*>(object));
            break;
        default:
            break;
        }
    }
    if (!ok) {
        return false;
    }
    // What could not be made still has its variables in the state: they are read into a struct that
    // nothing holds, so the rest of the state stays in step.
    if (object == nullptr) {
        object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    }
    return ReadVariables(buffer, self, object);
}

Deserializer::Prefix Deserializer::ReadReference(IBuffer* buffer, int32_t objectKind, RValue* value,
                                                 KVObjectBase* self, const ValuePlace& owner)
{
    bool pastEnd = false;
    const auto prefix = Field<uint8_t>(buffer, &pastEnd);
    if (pastEnd) {
        return Prefix::Ended;
    }
    const bool array = objectKind == OBJECT_KIND_ARRAY;
    switch (static_cast<ReferenceKind>(prefix)) {
    case ReferenceKind::RefNew: {
        const int32_t refId = Field<int32_t>(buffer, &pastEnd);
        if (pastEnd) {
            return Prefix::Ended;
        }
        if (objectKind == OBJECT_KIND_METHOD) {
            return ReadMethod(buffer, refId, value, self, owner) ? Prefix::ContentFollows : Prefix::Ended;
        }
        CreateObject(objectKind, value, owner);
        if (value->ptr != nullptr) {
            RegisterRef(refId, *value);
        }
        return Prefix::ContentFollows;
    }
    case ReferenceKind::RefExisting: {
        const int32_t refId = Field<int32_t>(buffer, &pastEnd);
        if (pastEnd) {
            return Prefix::Ended;
        }
        const RValue* registered = FindRef(refId);
        if (registered == nullptr || array != (registered->Kind() == KIND_ARRAY)) {
            VM_Error("RefID %d has no object (malformed input?).", refId);
            return Prefix::Done;
        }
        if (array) {
            // A second holder of the array takes its own reference of it.
            GCContextScope context(owner.holder);
            RValue_CopyInit(value, registered);
        } else {
            SetObject(value, registered->obj, owner);
        }
        return Prefix::Done;
    }
    case ReferenceKind::RefSelf:
        if (array) {
            break;
        }
        SetObject(value, self, owner);
        return Prefix::Done;
    case ReferenceKind::RefUnshared:
        CreateObject(objectKind, value, owner);
        return Prefix::ContentFollows;
    default:
        break;
    }
    VM_Error("Invalid ReferenceKind %d (malformed input?).", static_cast<int>(prefix));
    return Prefix::Done;
}

bool Deserializer::ReadMethod(IBuffer* buffer, int32_t refId, RValue* value, KVObjectBase* self,
                              const ValuePlace& owner)
{
    bool pastEnd = false;
    const int32_t functionIndex = Field<int32_t>(buffer, &pastEnd);
    RValue made = RValue_MakeUndefined();
    // A method of its own: the shared unbound method of an index must not take this one's self.
    CScriptRef* method = Method_CreateForFunctionIndex(&made, functionIndex) ? static_cast<CScriptRef*>(made.obj)
                                                                              : nullptr;
    if (method != nullptr) {
        SetObject(value, method, owner);
        RegisterRef(refId, *value);
    } else {
        *value = RValue_MakeUndefined();
    }
    const bool hasSelf = Field<int32_t>(buffer, &pastEnd) != 0;
    if (pastEnd) {
        return false;
    }
    if (!hasSelf) {
        if (method != nullptr) {
            RValue_SetUndefined(&method->boundSelf);
        }
        return true;
    }
    RValue bound = RValue_MakeUndefined();
    const ValuePlace place{ValuePlace::Slot::BoundSelf, method, 0, nullptr};
    const bool read = ReadValue(buffer, self, place, &bound);
    if (method != nullptr) {
        StoreInto(&method->boundSelf, &bound, method);
    } else {
        RValue_FreeIfOwning(&bound);
    }
    return read;
}

void Deserializer::CreateObject(int32_t objectKind, RValue* value, const ValuePlace& owner)
{
    KVObjectBase* made = nullptr;
    switch (objectKind) {
    case OBJECT_KIND_STRUCT:
        made = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        Struct_SetupObject(made);
        made->className = kStructClassName;
        break;
    case OBJECT_KIND_ARRAY: {
        RefArray* array = RefArray_Create();
        value->arr = array;
        value->flags = 0;
        value->kind = KIND_ARRAY;
        if (array != nullptr && owner.holder != nullptr) {
            GC_WriteBarrier(owner.holder, RefArray_HolderObject(array));
        }
        return;
    }
    case OBJECT_KIND_ANIMCURVE:
        // Not entered in the curve table: a state is loaded every frame, and each load would take
        // another slot for good.
        made = new CAnimCurve();
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        made = new CAnimCurveChannel();
        break;
    case OBJECT_KIND_CURVE_POINT:
        made = new CCurvePoint();
        break;
    default:
        VM_Error("No idea how to create OBJECT_KIND=%d.", objectKind);
        SetNoObject(value, objectKind);
        return;
    }
    SetObject(value, made, owner);
}

bool Deserializer::ReadCurve(IBuffer* buffer, CAnimCurve* curve)
{
    bool pastEnd = false;
    const char* name = Text(buffer, &pastEnd);
    const int32_t count = Field<int32_t>(buffer, &pastEnd);
    const int32_t fromGameFile = Field<int32_t>(buffer, &pastEnd);
    if (pastEnd || !CountFits(buffer, count, kLeastChannelBytes, "curve channels")) {
        return false;
    }
    curve->SetName(name);
    curve->fromGameFile = fromGameFile != 0 ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* channel = new CAnimCurveChannel();
        curve->AddChannel(channel);
        if (!ReadCurveChannel(buffer, channel)) {
            return false;
        }
    }
    return true;
}

bool Deserializer::ReadCurveChannel(IBuffer* buffer, CAnimCurveChannel* channel)
{
    bool pastEnd = false;
    const char* name = Text(buffer, &pastEnd);
    const int32_t type = Field<int32_t>(buffer, &pastEnd);
    const int32_t iterations = Field<int32_t>(buffer, &pastEnd);
    const int32_t count = Field<int32_t>(buffer, &pastEnd);
    if (pastEnd || !CountFits(buffer, count, kLeastPointBytes, "curve points")) {
        return false;
    }
    channel->SetName(name);
    channel->type = type;
    channel->iterations = iterations;
    for (int32_t i = 0; i < count; ++i) {
        auto* point = new CCurvePoint();
        ReadCurvePoint(buffer, point);
        channel->AddPoint(point);
    }
    return true;
}

bool Deserializer::ReadCurvePoint(IBuffer* buffer, CCurvePoint* point)
{
    float values[6];
    bool pastEnd = false;
    if (!Take(buffer, values, sizeof values, &pastEnd)) {
        return false;
    }
    point->posx = values[0];
    point->value = values[1];
    point->inDx = values[2];
    point->inDy = values[3];
    point->outDx = values[4];
    point->outDy = values[5];
    point->MarkModified();
    return true;
}

RValue* Deserializer::FindSlot(const ValuePlace& place)
{
    switch (place.slot) {
    case ValuePlace::Slot::Variable:
        return place.holder->FindVar(place.index);
    case ValuePlace::Slot::Element:
        return place.index < RefArray_Length(place.array) ? RefArray_ElementAt(place.array, place.index) : nullptr;
    case ValuePlace::Slot::BoundSelf:
        return place.holder != nullptr ? &static_cast<CScriptRef*>(place.holder)->boundSelf : nullptr;
    default:
        return nullptr;
    }
}

void Deserializer::ResolvePendingInstances()
{
    for (const Pending& entry : m_pending) {
        CInstance* instance = Instance_Find(CurrentId(entry.instanceId));
        if (instance == nullptr) {
            VM_Error("Couldn't find instance %d of object %d (%s) referenced in rollback data.", entry.instanceId,
                     entry.objectIndex, Object_GetName(entry.objectIndex));
            continue;
        }
        // The place still holds the empty object it was read as, unless something replaced it since.
        RValue* slot = FindSlot(entry.place);
        if (slot != nullptr && slot->Kind() == KIND_OBJECT && slot->obj == nullptr) {
            GCContextScope context(entry.place.holder);
            RValue_SetObject(slot, Instance_AsObject(instance));
        }
    }
    m_pending.clear();
}

}  // namespace Rollback

namespace {

// The instance's layer id names a layer that does not hold its element: it takes the layer that does,
// and is added to the one it named when it is on none.
void RepairLayer(CRoom* room, CInstance* instance)
{
    const int32_t holding = Layer_GetInstanceLayerID(room, instance->id);
    if (instance->layer == -1 || holding == instance->layer) {
        return;
    }
    CLayer* layer = Layer_FindByID(room, instance->layer);
    if (layer != nullptr) {
        instance->layer = holding;
        Layer_AddInstanceToLayer(room, layer, instance, 0);
    }
}

void DestroyWithoutEvents(CInstance* instance)
{
    Instance_Destroy(instance, instance, -1, false, true);
}

struct Target {
    CInstance* instance;
    bool isNew;
};

// The managed instances of the room by listed id; the unlisted ones are destroyed once the walk is
// over (their clean-up events may make instances), unless a rollback destroy made no later than the
// current frame waits for them.
void SortManagedInstances(const std::vector<int32_t>& listed, CHashMap<int, CInstance*>* byId)
{
    // Listed ids first, without their instances; the walk fills in the ones it finds.
    for (int32_t id : listed) {
        byId->Insert(id, nullptr);
    }
    std::vector<CInstance*> unlisted;
    CInstanceIterator walk;
    walk.Init(-3, nullptr, nullptr, false);
    for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
        CInstance* instance = Object_AsInstance(object);
        if (object->kind != OBJECT_KIND_INSTANCE || !instance->HasFlag(INSTANCE_FLAG_MANAGED)) {
            continue;
        }
        if (CInstance** found = byId->Find(instance->id)) {
            *found = instance;
        } else if (!instance->HasFlag(INSTANCE_FLAG_EXCLUDED) ||
                   instance->pendingDestroyFrame > Run_GetRollbackFrame()) {
            unlisted.push_back(instance);
        }
    }
    for (CInstance* instance : unlisted) {
        DestroyWithoutEvents(instance);
    }
}

CInstance* NewInternalInstance(CRoom* room)
{
    return room->AddNewInstance(0.0f, 0.0f, Object_GetInternalIndex());
}

}  // namespace

bool Rollback_LoadInstances(IBuffer* buffer, const uint8_t* idList, uint32_t idListSize)
{
    SUPPORT_ASSERT(buffer->alignment == 1);
    std::vector<int32_t> listed;
    if (idList != nullptr && !Rollback_ReadIdList(idList, idListSize, &listed)) {
        return false;
    }
    CRoom* room = Run_CurrentRoom;
    CHashMap<int, CInstance*> byId;
    SortManagedInstances(listed, &byId);
    bool pastEnd = false;
    const int32_t count = Field<int32_t>(buffer, &pastEnd);
    if (pastEnd) {
        return false;
    }
    // Every listed instance is found or made before any record is read, so an instance reference to
    // one made anew names its new id.
    std::vector<Target> targets;
    std::vector<int32_t> ids;
    std::vector<std::pair<int32_t, int32_t>> renumbered;
    if (idList != nullptr) {
        if (!CountFits(buffer, static_cast<int32_t>(listed.size()), ROLLBACK_INSTANCE_RECORD_BYTES, "instances")) {
            return false;
        }
        for (int32_t id : listed) {
            CInstance** found = byId.Find(id);
            CInstance* existing = found != nullptr ? *found : nullptr;
            CInstance* instance = existing != nullptr ? existing : room != nullptr ? NewInternalInstance(room) : nullptr;
            if (instance == nullptr) {
                return false;
            }
            targets.push_back(Target{instance, existing == nullptr});
            ids.push_back(instance->id);
            if (existing == nullptr) {
                renumbered.emplace_back(id, instance->id);
            }
        }
    }
    Rollback::Deserializer reader(ids);
    for (const auto& [listedId, newId] : renumbered) {
        reader.Renumber(listedId, newId);
    }
    bool ok = true;
    if (idList == nullptr) {
        ok = CountFits(buffer, count, ROLLBACK_INSTANCE_RECORD_BYTES, "instances");
        for (int32_t i = 0; ok && i < count; ++i) {
            if (buffer->BytesLeft() < ROLLBACK_INSTANCE_RECORD_BYTES || room == nullptr) {
                VM_Error("Rollback state ends inside an instance record (malformed input?).");
                ok = false;
                break;
            }
            CInstance* instance = NewInternalInstance(room);
            ok = reader.ReadInstance(buffer, instance, true);
            CollisionTree_MarkMoved(instance);
        }
    } else {
        size_t next = 0;
        for (; ok && next < targets.size(); ++next) {
            const Target& target = targets[next];
            ok = reader.ReadInstance(buffer, target.instance, target.isNew);
            CollisionTree_MarkMoved(target.instance);
            if (!target.isNew) {
                RepairLayer(room, target.instance);
            }
        }
        // Instances made for records the state did not hold go again.
        for (size_t i = ok ? targets.size() : next; i < targets.size(); ++i) {
            if (targets[i].isNew) {
                DestroyWithoutEvents(targets[i].instance);
            }
        }
    }
    reader.ResolvePendingInstances();
    return ok;
}

bool Rollback_ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* instances)
{
    bool pastEnd = false;
    const int32_t count = Field<int32_t>(buffer, &pastEnd);
    if (pastEnd || !CountFits(buffer, count, ROLLBACK_INSTANCE_RECORD_BYTES, "instances")) {
        return false;
    }
    Rollback::Deserializer reader({});
    for (int32_t i = 0; i < count; ++i) {
        if (buffer->BytesLeft() < ROLLBACK_INSTANCE_RECORD_BYTES) {
            VM_Error("Rollback state ends inside an instance record (malformed input?).");
            return false;
        }
        auto* instance = new CInstance(0.0f, 0.0f, 0, Object_GetInternalIndex(), false);
        GC_AddRoot(instance);
        instances->push_back(instance);
        if (!reader.ReadInstance(buffer, instance, true)) {
            return false;
        }
    }
    return true;
}

void Rollback_FreeDetachedInstances(std::vector<CInstance*>* instances)
{
    for (CInstance* instance : *instances) {
        GC_RemoveRoot(instance);
        delete instance;
    }
    instances->clear();
}
