// SequenceInstanceObject: making and finding an instance's script object, and its eleven properties.
#include "Files/Sequence/Play/SequenceInstanceObject.h"

#include <iterator>
#include <vector>

#include "Files/DS/DsStore.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CurveArrayProperty.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Platform/Console.h"

namespace {

// The constructor passes this by address to InitWithPrototype, so the objects of this class share
// one prototype pointer.
KVObjectBase* g_InstancePrototype = nullptr;

// The instance of the accessor's self, null on the prototype and for a removed instance; the
// getters of a removed instance's object read -1.
CSequenceInstance* InstanceOf(KVObjectBase* self, RValue* result)
{
    CSequenceInstance* instance = SequenceInstanceObject_Instance(self);
    // Setters pass a null result, so only getters fill in the -1. On the prototype the kind test
    // fails and the result is left as the caller had it.
    if (instance == nullptr && result != nullptr && self != nullptr && self->kind == OBJECT_KIND_SEQUENCE_INSTANCE) {
        RValue_SetReal(result, -1.0);
    }
    return instance;
}

// The instance for a scalar getter (self, an instance that lives, no index); null otherwise.
CSequenceInstance* ScalarGet(KVObjectBase* self, RValue* result, RValue** args)
{
    // The instance is looked up before the index is tested, so a removed instance already has its
    // -1 in the result and the index is not looked at.
    CSequenceInstance* instance = InstanceOf(self, result);
    return instance != nullptr && !Property_RefuseIndex(args[0]) ? instance : nullptr;
}

// The setter counterpart of ScalarGet. A setter receives the new value in args[0], which moves the
// index to args[1]. A null return tells the caller to drop the write.
CSequenceInstance* ScalarSet(KVObjectBase* self, RValue** args)
{
    CSequenceInstance* instance = InstanceOf(self, nullptr);
    return instance != nullptr && !Property_RefuseIndex(args[1]) ? instance : nullptr;
}

// One getter for plain number fields: the member pointer is a template argument, so each field
// gets its own function address for the property table. The byte fields paused and finished are
// widened to a real the same way.
template <class Field, Field CSequenceInstance::*Member>
void GetNumber(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceInstance* instance = ScalarGet(self, result, args)) {
        RValue_SetReal(result, static_cast<double>(instance->*Member));
    }
}

void GetSequence(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceInstance* instance = ScalarGet(self, result, args)) {
        // The instance holds a table index, not a pointer, so the lookup can come back empty. The
        // script then gets the bare index as a number instead of an object.
        if (CSequence* sequence = SequenceTable_Get(instance->sequence)) {
            RValue_SetObject(result, sequence);
        } else {
            RValue_SetReal(result, instance->sequence);
        }
    }
}

// Accepts either a sequence object or a number used as a table index. Each rejected value prints a
// message and returns before the instance is touched, so a failed write keeps the old sequence.
void SetSequence(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CSequenceInstance* instance = ScalarSet(self, args);
    if (instance == nullptr) {
        return;
    }
    const RValue* value = args[0];
    CSequence* sequence = nullptr;
    if (value->Kind() == KIND_OBJECT) {
        if (value->obj == nullptr) {
            DebugConsole->Output("sequence property - invalid sequence specified\n");
            return;
        }
        // The kind has to be tested before the cast below, since an object of any other kind has
        // no CSequence behind it.
        if (value->obj->kind != OBJECT_KIND_SEQUENCE) {
            DebugConsole->Output("sequence property - specified object is not a sequence\n");
            return;
        }
        sequence = static_cast<CSequence*>(value->obj);
    } else {
        sequence = SequenceTable_Get(RValue_ToInt32(value));
        if (sequence == nullptr) {
            DebugConsole->Output("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    // Sequence cannot be null here, as each branch that leaves it null has returned. Storing its
    // own index makes the object and number forms end in the same state.
    instance->sequence = sequence->index;
    GC_WriteBarrier(self, sequence);
    DebugConsole->Output("setting sequence ID %d!!!\n", instance->sequence);
}

void SetHeadPosition(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CSequenceInstance* instance = ScalarSet(self, args);
    if (instance == nullptr) {
        return;
    }
    auto position = static_cast<float>(RValue_ToReal(args[0]));
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0 along
    // with negative values.
    if (!(position > 0.0f)) {
        position = 0.0f;
    }
    const CSequence* sequence = SequenceTable_Get(instance->sequence);
    // With a length of 60, writing 75 stores 60 and writing -5 stores 0. When the index names no
    // sequence there is no upper bound to apply.
    if (sequence != nullptr && position > sequence->length) {
        position = sequence->length;
    }
    instance->headPosition = position;
    // Both heads take the same value, so the jump does not leave a span between the previous and
    // the current position.
    instance->lastHeadPosition = position;
    // The element shows the new head at its next evaluation, also while paused or finished.
    CLayer* layer = nullptr;
    const int32_t elementId = SequenceInstanceObject_ElementId(instance);
    // A non-negative id means there is a current room and that the element was just matched as a
    // sequence element, which is what makes the cast below valid.
    if (CLayerElement* element = elementId >= 0 ? Layer_FindElement(Run_CurrentRoom, elementId, &layer) : nullptr) {
        // The bit is added with OR so that other changes already waiting in the mask are kept.
        static_cast<CLayerSequenceElement*>(element)->changedMask |= SEQUENCE_CHANGED_HEAD;
    }
}

void SetHeadDirection(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CSequenceInstance* instance = ScalarSet(self, args);
    if (instance == nullptr) {
        return;
    }
    const double direction = RValue_ToReal(args[0]);
    // Only the sign counts: 0.25 stores 1 and -3 stores -1. Zero and NaN match neither branch and
    // leave the direction alone.
    if (direction > 0.0) {
        instance->headDirection = 1.0f;
    } else if (direction < 0.0) {
        instance->headDirection = -1.0f;
    }
}

void SetSpeedScale(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (CSequenceInstance* instance = ScalarSet(self, args)) {
        instance->speedScale = static_cast<float>(RValue_ToReal(args[0]));
    }
}

void SetVolume(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (CSequenceInstance* instance = ScalarSet(self, args)) {
        const auto volume = static_cast<float>(RValue_ToReal(args[0]));
        // Negative values and NaN become 0; there is no upper limit.
        instance->volume = volume > 0.0f ? volume : 0.0f;
    }
}

void GetActiveTracks(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // InstanceOf is used rather than ScalarGet because this property accepts an index, which
    // ScalarGet would refuse.
    CSequenceInstance* instance = InstanceOf(self, result);
    if (instance == nullptr) {
        return;
    }
    std::vector<KVObjectBase*> nodes;
    // The linked list is copied in its own order into a temporary array, so an index counts from
    // the head of the list.
    for (TrackEvalNode* node = instance->activeTracks; node != nullptr; node = node->next) {
        nodes.push_back(node);
    }
    CurveArray_Get(nodes, result, Property_Index(args[0]), ArrayIndexWording::SequenceIndex);
}

void GetElementId(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (CSequenceInstance* instance = ScalarGet(self, result, args)) {
        RValue_SetReal(result, SequenceInstanceObject_ElementId(instance));
    }
}

// The maps of the asynchronous event and of the sequence or sprite event being handled, as the
// built-in variables read them.
template <int32_t* (*Slot)()>
void GetMapSlot(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // The instance serves only as a gate here; the map id does not depend on it. The slot is
    // dereferenced on each read, so the script sees the id held at that moment.
    if (ScalarGet(self, result, args) != nullptr) {
        RValue_SetRef(result, DS_TAG_MAP, *Slot());
    }
}

// Entries with a null third field have no setter. The table has static storage, so the pointer
// given to InitWithPrototype stays valid.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"sequence", &GetSequence, &SetSequence},
    {"headPosition", &GetNumber<float, &CSequenceInstance::headPosition>, &SetHeadPosition},
    {"headDirection", &GetNumber<float, &CSequenceInstance::headDirection>, &SetHeadDirection},
    {"speedScale", &GetNumber<float, &CSequenceInstance::speedScale>, &SetSpeedScale},
    {"volume", &GetNumber<float, &CSequenceInstance::volume>, &SetVolume},
    {"paused", &GetNumber<uint8_t, &CSequenceInstance::paused>, nullptr},
    {"finished", &GetNumber<uint8_t, &CSequenceInstance::finished>, nullptr},
    {"activeTracks", &GetActiveTracks, nullptr},
    {"elementID", &GetElementId, nullptr},
    {"async_load", &GetMapSlot<&Async_LoadSlot>, nullptr},
    {"event_data", &GetMapSlot<&Run_EventDataSlot>, nullptr},
};

// Whether the element is a sequence element playing the instance.
bool Plays(const CLayerElement* element, const CSequenceInstance* instance)
{
    // The type test must come before the cast, because instanceId exists only on sequence
    // elements. Ids are compared, so the instance's address plays no part.
    return element != nullptr && element->type == LAYER_ELEMENT_SEQUENCE &&
           static_cast<const CLayerSequenceElement*>(element)->instanceId == instance->id;
}

}  // namespace

SequenceInstanceObject::SequenceInstanceObject(int32_t id)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE), instanceId(id)
{
    InitWithPrototype(&g_InstancePrototype, "SequenceInstance", "SequenceInstancePrototype", kProperties,
                      static_cast<int32_t>(std::size(kProperties)));
}

CSequenceInstance* SequenceInstanceObject::Instance()
{
    CSequenceInstance* instance = SequenceInstance_Get(instanceId);
    // The back pointer guards against a reused id: if instance 7 is removed and another takes id
    // 7, its scriptObject is not this object and the result is null. It also means the object
    // resolves only after SequenceInstanceObject_Of has stored it.
    return instance != nullptr && instance->scriptObject == this ? instance : nullptr;
}

KVObjectBase* SequenceInstanceObject_Of(CSequenceInstance* instance)
{
    if (instance->scriptObject == nullptr) {
        instance->scriptObject = new SequenceInstanceObject(instance->id);
        // Rooted once, when made, because later calls return the stored pointer. Without the root
        // the collector could free an object no script holds and leave scriptObject dangling.
        GC_AddRoot(instance->scriptObject);
    }
    return instance->scriptObject;
}

CSequenceInstance* SequenceInstanceObject_Instance(KVObjectBase* object)
{
    // The prototype is a struct of the prototype kind, so only the objects themselves pass.
    if (object == nullptr || object->kind != OBJECT_KIND_SEQUENCE_INSTANCE) {
        return nullptr;
    }
    return static_cast<SequenceInstanceObject*>(object)->Instance();
}

int32_t SequenceInstanceObject_ElementId(CSequenceInstance* instance)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        instance->elementId = -1;
        return -1;
    }
    CLayer* layer = nullptr;
    // The cached id is checked again on each call, since the element may be gone or may now play
    // another instance.
    if (instance->elementId != -1 && Plays(Layer_FindElement(room, instance->elementId, &layer), instance)) {
        return instance->elementId;
    }
    // The fallback walks the layers and their elements in list order; the first match wins and
    // refreshes the cache.
    for (layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        for (CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
            if (Plays(element, instance)) {
                instance->elementId = element->id;
                return element->id;
            }
        }
    }
    // Clearing the cache makes the next call skip the check and search directly, so an instance
    // without an element costs a full walk each time.
    instance->elementId = -1;
    return -1;
}

void SequenceInstanceObject_InstallHooks()
{
    // The current hooks are read, two entries are replaced and the whole set is written back.
    // Starting from an empty set would wipe the entries that SequenceTrackInstances_InstallHooks
    // adds the same way.
    SequenceInstanceHooks hooks = SequenceInstance_GetHooks();
    hooks.scriptObject = &SequenceInstanceObject_Of;
    hooks.fromScriptObject = &SequenceInstanceObject_Instance;
    SequenceInstance_SetHooks(hooks);
}
