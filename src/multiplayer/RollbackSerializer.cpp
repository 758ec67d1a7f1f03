// The rollback state writer: instance records packed field by field, variables sorted by id, shared arrays and objects written once.
#include "multiplayer/RollbackSerializer.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

// A grow buffer that has no block yet starts with this many bytes, as a session's state buffer does.
constexpr uint64_t kFirstStateBytes = 128;
// Slots the reference table starts with per managed instance: a few arrays and structs each, so a
// state's walk seldom grows the table.
constexpr size_t kRefSlotsPerInstance = 4;

// The record before its variable count: the fixed fields, with the path record when there is one.
constexpr uint32_t kFixedRecordBytes = ROLLBACK_INSTANCE_RECORD_BYTES - sizeof(int32_t);
constexpr uint32_t kLongestRecordBytes = kFixedRecordBytes + ROLLBACK_PATH_RECORD_BYTES;
// A text is copied in runs of this many bytes, room made for each run first: one run holds a
// variable name or a short text.
constexpr uint32_t kTextRun = 32;

// The fixed part of an instance record, packed in order straight into the buffer's block (room made
// for the longest record first).
class RecordPacker {
public:
    explicit RecordPacker(uint8_t* at) : m_at(at) {}
    template <typename T>
    void Put(T value)
    {
        std::memcpy(m_at + m_length, &value, sizeof value);
        m_length += static_cast<uint32_t>(sizeof value);
    }
    uint32_t Length() const { return m_length; }

private:
    uint8_t* m_at;
    uint32_t m_length = 0;
};

// Copies 1 to kShortCopy bytes with a few fixed-size moves (the last ones overlapping), where a call
// into the C runtime would cost more than the copy.
constexpr uint32_t kShortCopy = 16;

void CopyShort(uint8_t* to, const char* from, uint32_t count)
{
    if (count >= 8) {
        uint64_t head;
        uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else {
        to[0] = static_cast<uint8_t>(from[0]);
        if (count > 1) {
            to[1] = static_cast<uint8_t>(from[1]);
        }
        if (count > 2) {
            to[2] = static_cast<uint8_t>(from[2]);
        }
    }
}

// Moves the position past count bytes written at it.
void Advance(IBuffer* buffer, uint32_t count)
{
    buffer->position += count;
    if (buffer->position > buffer->usedSize) {
        buffer->usedSize = buffer->position;
    }
}

// A field at the position, room made for it before.
template <typename T>
inline void Store(IBuffer* buffer, T value)
{
    std::memcpy(buffer->data + buffer->position, &value, sizeof value);
    Advance(buffer, sizeof value);
}

void PackPath(RecordPacker& p, const PathState& path)
{
    p.Put(path.pathIndex);
    p.Put(path.position);
    p.Put(path.positionPrevious);
    p.Put(path.speed);
    p.Put(path.scale);
    p.Put(path.orientation);
    p.Put(path.endAction);
    p.Put(path.originX);
    p.Put(path.originY);
    p.Put(path.timelineIndex);
    p.Put(path.timelinePrevious);
    p.Put(path.timelinePosition);
    p.Put(path.timelineSpeed);
}

void PackRecord(RecordPacker& p, const CInstance* instance)
{
    p.Put(instance->instanceFlags & ~ROLLBACK_UNSAVED_FLAGS);
    p.Put(instance->objectIndex);
    p.Put(instance->spriteIndex);
    for (float value : instance->sequenceValues) {
        p.Put(value);
    }
    for (float value : {instance->imageIndex, instance->imageSpeed, instance->imageXScale, instance->imageYScale,
                        instance->imageAngle, instance->imageAlpha}) {
        p.Put(value);
    }
    p.Put(instance->imageBlend);
    p.Put(instance->maskIndex);
    p.Put(instance->depth);
    for (float value : {instance->x, instance->y, instance->xstart, instance->ystart, instance->xprevious,
                        instance->yprevious, instance->direction, instance->speed, instance->friction,
                        instance->gravityDirection, instance->gravity, instance->hspeed, instance->vspeed}) {
        p.Put(value);
    }
    // Left, right, top, bottom: not the order the instance keeps them in.
    for (int side : {BOX_LEFT, BOX_RIGHT, BOX_TOP, BOX_BOTTOM}) {
        p.Put(instance->bbox[side]);
    }
    p.Put(static_cast<int32_t>(instance->HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0));
    for (int32_t alarm : instance->alarm) {
        p.Put(alarm);
    }
    p.Put(static_cast<int32_t>(instance->pathState != nullptr ? 1 : 0));
    if (instance->pathState != nullptr) {
        PackPath(p, *instance->pathState);
    }
    p.Put(static_cast<int16_t>(instance->mouseOverState));
    p.Put(instance->lastFrameCount);
}

bool WriteWord(IBuffer* buffer, int32_t value)
{
    return buffer->WriteArray(BUFFER_TYPE_U8, reinterpret_cast<const uint8_t*>(&value), sizeof value) == BUFFER_OK;
}

}  // namespace

namespace Rollback {

Serializer::Serializer(const std::vector<CInstance*>& managed)
    : m_refIds(static_cast<int>(managed.size() * kRefSlotsPerInstance)),
      m_positions(static_cast<int>(2 * managed.size())),
      m_mapping(!managed.empty())
{
    for (size_t i = 0; i < managed.size(); ++i) {
        m_positions.Insert(managed[i]->id, static_cast<int32_t>(i));
    }
}

// A state is written in many small fields: they go straight into the grow buffer's block, which
// doubles when full, instead of through one buffer call each.
inline bool Serializer::Reserve(IBuffer* buffer, uint32_t count)
{
    const uint64_t end = static_cast<uint64_t>(buffer->position) + count;
    return (m_ok && end <= buffer->size) || Grow(buffer, end);
}

bool Serializer::Grow(IBuffer* buffer, uint64_t end)
{
    if (!m_ok || buffer->kind != buffer_grow || end > BUFFER_MAX_SIZE) {
        m_ok = false;
        return false;
    }
    const uint64_t doubled = std::max<uint64_t>(2 * static_cast<uint64_t>(buffer->size), kFirstStateBytes);
    buffer->Resize(static_cast<uint32_t>(std::min<uint64_t>(std::max(doubled, end), BUFFER_MAX_SIZE)));
    m_ok = end <= buffer->size;
    return m_ok;
}

template <typename T>
inline bool Serializer::Put(IBuffer* buffer, T value)
{
    if (!Reserve(buffer, sizeof value)) {
        return false;
    }
    Store(buffer, value);
    return true;
}

bool Serializer::Text(IBuffer* buffer, const char* text)
{
    if (text == nullptr) {
        // The buffer's own form of a missing text.
        if (m_ok && buffer->WriteString(nullptr) != BUFFER_OK) {
            m_ok = false;
        }
        return m_ok;
    }
    // Names and texts are short: a byte loop beats a call into the C runtime for each.
    for (;;) {
        if (!Reserve(buffer, kTextRun)) {
            return false;
        }
        uint8_t* at = buffer->data + buffer->position;
        for (uint32_t i = 0; i < kTextRun; ++i) {
            at[i] = static_cast<uint8_t>(*text);
            if (*text++ == '\0') {
                Advance(buffer, i + 1);
                return true;
            }
        }
        Advance(buffer, kTextRun);
    }
}

bool Serializer::Name(IBuffer* buffer, KVObjectBase* self, int32_t id)
{
    if (id < VARIABLE_USER_ID_BASE) {
        return Text(buffer, Code_Variable_GetName(self, id));
    }
    const auto index = static_cast<size_t>(id - VARIABLE_USER_ID_BASE);
    if (index >= m_names.size()) {
        m_names.resize(index + 1);
    }
    KnownName& known = m_names[index];
    if (known.bytes == 0) {
        known.text = Code_Variable_GetName(self, id);
        known.bytes = known.text != nullptr ? static_cast<uint32_t>(std::strlen(known.text)) + 1 : 0;
    }
    if (known.bytes == 0 || known.bytes > kShortCopy) {
        return Text(buffer, known.text);
    }
    if (!Reserve(buffer, known.bytes)) {
        return false;
    }
    CopyShort(buffer->data + buffer->position, known.text, known.bytes);
    Advance(buffer, known.bytes);
    return true;
}

bool Serializer::WriteInstance(IBuffer* buffer, CInstance* instance)
{
    if (instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        instance->ComputeBoundingBox(true);
    }
    if (!Reserve(buffer, kLongestRecordBytes)) {
        return false;
    }
    RecordPacker record(buffer->data + buffer->position);
    PackRecord(record, instance);
    SUPPORT_ASSERT(record.Length() == kFixedRecordBytes || record.Length() == kLongestRecordBytes);
    Advance(buffer, record.Length());
    return WriteCountedVariables(buffer, Instance_AsObject(instance), instance->variables);
}

bool Serializer::WriteCountedVariables(IBuffer* buffer, KVObjectBase* self, VarMap* map)
{
    const uint32_t at = buffer->position;
    S32(buffer, 0);
    uint32_t count = 0;
    if (!WriteVariables(buffer, self, map, &count) || !m_ok) {
        return false;
    }
    SUPPORT_ASSERT(at + sizeof count <= buffer->size);
    std::memcpy(buffer->data + at, &count, sizeof count);
    return true;
}

bool Serializer::WriteVariables(IBuffer* buffer, KVObjectBase* self, VarMap* map, uint32_t* count)
{
    *count = 0;
    if (map == nullptr) {
        return true;
    }
    // Nested lists are sorted while an outer one is being written: each depth keeps its own (a deque
    // keeps the outer lists where they are while deeper ones are added).
    if (m_lists.size() <= m_depth) {
        m_lists.emplace_back();
    }
    VariableList& list = m_lists[m_depth++];
    list.clear();
    // A map keeps neighbouring ids in neighbouring slots, so its slot order is often sorted already.
    bool sorted = true;
    for (const VarMap::Element& slot : *map) {
        if (slot.value->Kind() != KIND_UNSET) {
            sorted = sorted && (list.empty() || list.back().first < slot.key);
            list.emplace_back(slot.key, slot.value);
        }
    }
    if (!sorted) {
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    bool ok = true;
    for (size_t i = 0; ok && i < list.size(); ++i) {
        ok = Name(buffer, self, list[i].first) && WriteValue(buffer, self, list[i].second);
    }
    *count = static_cast<uint32_t>(list.size());
    --m_depth;
    return ok;
}

bool Serializer::WriteValue(IBuffer* buffer, KVObjectBase* self, const RValue* value)
{
    const uint32_t kind = value->Kind();
    if (kind == KIND_REF) {
        return WriteInstanceReference(buffer, value);
    }
    // The kind word and a payload of up to eight bytes in one go.
    if (!Reserve(buffer, sizeof value->kind + sizeof value->i64)) {
        return false;
    }
    Store(buffer, value->kind);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        Store(buffer, value->real);
        return true;
    case KIND_STRING:
        return Text(buffer, RValue_StringText(value));
    case KIND_ARRAY:
        return WriteArray(buffer, self, value);
    case KIND_PTR:
    case KIND_INT64:
        Store(buffer, value->i64);
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_OBJECT:
        return WriteObject(buffer, self, value);
    case KIND_INT32:
        Store(buffer, value->i32);
        return true;
    default:
        VM_Error("Can't serialize RValue with kind=%d (%s).", static_cast<int>(value->kind), RValue_KindName(value));
        return m_ok;
    }
}

bool Serializer::WriteInstanceReference(IBuffer* buffer, const RValue* value)
{
    const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(value->i64) >> 32);
    int32_t index = value->i32;
    if (tag == INSTANCE_REF_TAG && index >= 0 && m_mapping) {
        const int32_t* position = m_positions.Find(index);
        if (position == nullptr) {
            // No instance of the state has that id: it comes back undefined.
            return U32(buffer, KIND_UNDEFINED);
        }
        index = *position;
    }
    return U32(buffer, value->kind) && U32(buffer, tag) && S32(buffer, index);
}

bool Serializer::WriteArray(IBuffer* buffer, KVObjectBase* self, const RValue* value)
{
    RefArray* array = value->arr;
    if (array == nullptr) {
        return U8(buffer, static_cast<uint8_t>(ReferenceKind::RefUnshared)) && S32(buffer, 0);
    }
    if (WriteReference(buffer, self, RefArray_HolderObject(array))) {
        return m_ok;
    }
    S32(buffer, array->length);
    for (int32_t i = 0; m_ok && i < array->length; ++i) {
        if (!WriteValue(buffer, self, &array->elements[i])) {
            return false;
        }
    }
    return m_ok;
}

bool Serializer::WriteReference(IBuffer* buffer, KVObjectBase* self, KVObjectBase* identity)
{
    if (identity != nullptr && identity == self) {
        U8(buffer, static_cast<uint8_t>(ReferenceKind::RefSelf));
        return true;
    }
    if (const int32_t* refId = m_refIds.Find(identity)) {
        U8(buffer, static_cast<uint8_t>(ReferenceKind::RefExisting));
        S32(buffer, *refId);
        return true;
    }
    // Entered before the content, so content that reaches its own holder names it by the RefID.
    const auto refId = static_cast<int32_t>(m_nextRefId++);
    m_refIds.Insert(identity, refId);
    U8(buffer, static_cast<uint8_t>(ReferenceKind::RefNew));
    S32(buffer, refId);
    return false;
}

bool Serializer::WriteObject(IBuffer* buffer, KVObjectBase* self, const RValue* value)
{
    KVObjectBase* object = value->obj;
    if (object == nullptr) {
        return S32(buffer, 1);
    }
    S32(buffer, 0);
    S32(buffer, object->kind);
    if (object->kind == OBJECT_KIND_INSTANCE) {
        // Another instance is only named; its own record holds its state.
        const CInstance* instance = Object_AsInstance(object);
        return S32(buffer, object == self ? -1 : instance->id) && S32(buffer, instance->objectIndex);
    }
    if (WriteReference(buffer, self, object)) {
        return m_ok;
    }
    switch (object->kind) {
    case OBJECT_KIND_METHOD: {
        const auto* method = static_cast<const CScriptRef*>(object);
        const bool hasSelf = method->boundSelf.Kind() != KIND_UNSET;
        S32(buffer, Method_GetFunctionIndex(value));
        S32(buffer, hasSelf ? 1 : 0);
        if (hasSelf && !WriteValue(buffer, self, &method->boundSelf)) {
            return false;
        }
        break;
    }
    case OBJECT_KIND_ANIMCURVE: {
        const auto* curve = static_cast<const CAnimCurve*>(object);
        Text(buffer, curve->name);
        S32(buffer, static_cast<int32_t>(curve->channels.size()));
        S32(buffer, curve->fromGameFile != 0 ? 1 : 0);
        for (const CAnimCurveChannel* channel : curve->channels) {
            WriteCurveChannel(buffer, channel);
        }
        break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        WriteCurveChannel(buffer, static_cast<const CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_CURVE_POINT:
        WriteCurvePoint(buffer, static_cast<const CCurvePoint*>(object));
        break;
    default:
        // Structs, and kinds the reader cannot make again: the variables only.
        break;
    }
    return m_ok && WriteCountedVariables(buffer, self, object->variables);
}

bool Serializer::WriteCurveChannel(IBuffer* buffer, const CAnimCurveChannel* channel)
{
    SUPPORT_ASSERT(channel != nullptr);
    Text(buffer, channel->name);
    S32(buffer, channel->type);
    S32(buffer, channel->iterations);
    S32(buffer, static_cast<int32_t>(channel->points.size()));
    for (const CCurvePoint* point : channel->points) {
        WriteCurvePoint(buffer, point);
    }
    return m_ok;
}

bool Serializer::WriteCurvePoint(IBuffer* buffer, const CCurvePoint* point)
{
    SUPPORT_ASSERT(point != nullptr);
    for (float value : {point->posx, point->value, point->inDx, point->inDy, point->outDx, point->outDy}) {
        Put(buffer, value);
    }
    return m_ok;
}

}  // namespace Rollback

bool Rollback_SaveInstances(IBuffer* buffer, uint8_t** idList, uint32_t* idListSize, uint32_t* count)
{
    SUPPORT_ASSERT(buffer->alignment == 1);
    const std::vector<CInstance*> managed = Rollback_CollectManagedInstances();
    *idList = Rollback_MakeIdList(managed, idListSize);
    *count = static_cast<uint32_t>(managed.size());
    Rollback::Serializer serializer(managed);
    if (!WriteWord(buffer, static_cast<int32_t>(managed.size()))) {
        return false;
    }
    for (CInstance* instance : managed) {
        if (!serializer.WriteInstance(buffer, instance)) {
            return false;
        }
    }
    return true;
}

bool Rollback_SerializeToBlob(PlayerPrefsBlob* blob, const RValue* value)
{
    IBuffer bytes;
    Rollback::Serializer serializer({});
    if (!serializer.WriteValue(&bytes, nullptr, value) || bytes.usedSize > ROLLBACK_PREFS_VALUE_BYTES) {
        return false;
    }
    blob->size = bytes.usedSize;
    blob->set = 1;
    if (bytes.usedSize > 0) {
        std::memcpy(blob->value, bytes.data, bytes.usedSize);
    }
    return true;
}
