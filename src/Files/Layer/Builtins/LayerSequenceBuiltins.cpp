// LayerSequenceBuiltins: sequence elements and the playback of their instances, and whether a room plays a sequence.
#include "Files/Layer/Builtins/LayerSequenceBuiltins.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/CRoom.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"

namespace {

using Sequence = CLayerSequenceElement;

// A sequence on a layer has two halves: the element holds its placement, and a sequence instance,
// reached through the element's instanceId, holds playback. Placement setters go through
// SetElement, which warns about a missing element and marks what changed. Playback calls go
// through InstanceFromArgs, stay silent when nothing is found and write to the instance directly.
// Creating and destroying run script events that can remove the element, so ids are carried across
// those calls instead of pointers.
Sequence* SequenceFromArg(RValue* args)
{
    return LayerRule_FamilyElementFromArg<Sequence>(args, LAYER_ELEMENT_SEQUENCE);
}

// The element setter pattern: a missing element is warned about (without a line feed); a found one
// notes the change for its next evaluation.
template <typename Store>
void SetElement(RValue& result, int argc, RValue* args, uint64_t changed, Store store)
{
    // Stays -1 after a successful store as well.
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    Sequence* element = SequenceFromArg(args);
    if (element == nullptr) {
        VM_Warning("%s() - invalid sequence element specified", RFunction_GetName());
        return;
    }
    // Converted before the element is touched, so an error in reading the value leaves neither a
    // change bit nor a half-made change.
    const float value = KVGetFloat(args, 1);
    // Bits are added, not replaced: setting x and then the angle before the next evaluation leaves
    // both marked.
    element->changedMask |= changed;
    store(*element, value);
}

template <typename Read>
void GetElement(RValue& result, int argc, RValue* args, Read read)
{
    LayerRule_GetField<Sequence>(result, argc, args, LAYER_ELEMENT_SEQUENCE, RValue_MakeReal(-1.0),
                                 RValue_MakeReal(-1.0),
                                 [&read](const Sequence& element, RValue& out) { out = RValue_MakeReal(read(element)); });
}

// The instance pattern: the preset, the count, then the element's instance; silent without one.
CSequenceInstance* InstanceFromArgs(RValue& result, const RValue& preset, int argc, RValue* args, int32_t count,
                                    Sequence** element = nullptr)
{
    // Set before any check, so it is the answer whenever null is returned.
    result = preset;
    if (!LayerRule_CountIs(argc, count, "wrong number of arguments")) {
        return nullptr;
    }
    Sequence* found = SequenceFromArg(args);
    // Filled in even when the element has no instance. A caller that gets an instance back can
    // therefore rely on the element being non-null.
    if (element != nullptr) {
        *element = found;
    }
    return found != nullptr ? SequenceInstance_Get(found->instanceId) : nullptr;
}

// Getters through the instance: -1 (or the preset) without one.
template <typename Read>
void GetInstance(RValue& result, int argc, RValue* args, double preset, Read read)
{
    // The preset is already in the result, so a reader that finds nothing to report can return
    // without writing. The length, sequence and script object getters rely on this.
    if (CSequenceInstance* instance = InstanceFromArgs(result, RValue_MakeReal(preset), argc, args, 1)) {
        read(*instance, result);
    }
}

// Runs the destroy event of the element's instance once: a second destroy, also one the event
// itself asks for, finds it already run.
void RunDestroyEvent(CLayerElement* element)
{
    // Null is accepted so that a lookup can be passed in directly. The cast below depends on the
    // type test.
    if (element == nullptr || element->type != LAYER_ELEMENT_SEQUENCE) {
        return;
    }
    auto* sequence = static_cast<Sequence*>(element);
    CSequenceInstance* instance = SequenceInstance_Get(sequence->instanceId);
    if (instance == nullptr || sequence->destroyEventRun != 0) {
        return;
    }
    sequence->destroyEventRun = 1;
    // Nothing here touches the element after this call, since the event may have freed it.
    SequenceInstance_PerformEvent(instance, SEQUENCE_EVENT_DESTROY, 0);
}

}  // namespace

// Takes the layer, x, y and the sequence in that order. Layer and sequence are both resolved
// before anything is allocated, so a failed lookup leaves nothing to undo.
BUILTIN_FUNCTION(F_LayerSequenceCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 4, "wrong number of arguments")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_RequireTargetLayerOr(
        args, 0, &room, "layer_sequence_create() - could not find specified layer in current room");
    if (layer == nullptr) {
        return;
    }
    const CSequence* sequence = Sequence_Resolve(args, 3);
    if (sequence == nullptr) {
        VM_Error("layer_sequence_create() - couldn't find specified sequence\n");
        // Needed for when the error is suppressed, as the code below reads the sequence.
        return;
    }
    // Read before a record is taken, so that a reader's error leaves the pool whole.
    const auto x = static_cast<float>(KVGetReal(args, 1));
    const auto y = static_cast<float>(KVGetReal(args, 2));
    Sequence* element = Layer_NewSequenceElement();
    element->x = x;
    element->y = y;
    // The element keeps the index, not the pointer; sequence_instance_exists later compares
    // against this same number.
    element->sequenceIndex = sequence->index;
    // The create event runs inside and may free the element or its layer: only the id noted before
    // it is returned.
    result = RValue_MakeReal(Layer_AddElement(room, layer, element, LayerRule_IsRunningRoom(room)));
}

BUILTIN_FUNCTION(F_LayerSequenceDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = KVGetInt32(args, 0);
    // Runs while the element is still in the room, so its script can find it. Only the id is kept
    // from here on.
    RunDestroyEvent(Layer_FindElement(room, id, nullptr));
    // The event may have removed the element or its layer: it is looked up again.
    if (LayerRule_RemovesAtOnce(room)) {
        Layer_RemoveElement(room, id, true, false, true);
        return;
    }
    // The removal is postponed on this path. If the event already removed the element, the lookup
    // gives null and nothing is left to do.
    CLayerElement* element = Layer_FindElement(room, id, nullptr);
    if (element != nullptr && element->type == LAYER_ELEMENT_SEQUENCE) {
        Layer_DeferElementRemoval(element);
    }
}

BUILTIN_FUNCTION(F_LayerSequenceExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    // An undefined id is answered with 0 here, before any attempt to convert it to a number.
    if (layer == nullptr || args[1].Kind() == KIND_UNDEFINED) {
        return;
    }
    if (LayerRule_LayerHoldsElement(layer, KVGetInt32(args, 1), LAYER_ELEMENT_SEQUENCE)) {
        result = RValue_MakeReal(1.0);
    }
}

BUILTIN_FUNCTION(F_LayerSequenceX)
{
    // X and y share one change bit, so moving along either axis marks the whole position.
    SetElement(result, argc, args, SEQUENCE_CHANGED_POSITION, [](Sequence& element, float value) { element.x = value; });
}

BUILTIN_FUNCTION(F_LayerSequenceY)
{
    SetElement(result, argc, args, SEQUENCE_CHANGED_POSITION, [](Sequence& element, float value) { element.y = value; });
}

BUILTIN_FUNCTION(F_LayerSequenceAngle)
{
    SetElement(result, argc, args, SEQUENCE_CHANGED_ANGLE, [](Sequence& element, float value) { element.angle = value; });
}

BUILTIN_FUNCTION(F_LayerSequenceXScale)
{
    // As with the position, one bit covers both scales.
    SetElement(result, argc, args, SEQUENCE_CHANGED_SCALE, [](Sequence& element, float value) { element.xscale = value; });
}

BUILTIN_FUNCTION(F_LayerSequenceYScale)
{
    SetElement(result, argc, args, SEQUENCE_CHANGED_SCALE, [](Sequence& element, float value) { element.yscale = value; });
}

BUILTIN_FUNCTION(F_LayerSequenceHeadPos)
{
    Sequence* element = nullptr;
    CSequenceInstance* instance = InstanceFromArgs(result, RValue_MakeReal(-1.0), argc, args, 2, &element);
    if (instance == nullptr) {
        return;
    }
    // May be null; the position then has no upper bound applied.
    const CSequence* sequence = SequenceTable_Get(instance->sequence);
    float position = KVGetFloat(args, 1);
    // Written as a negated test so that a value that is no number is caught too: it compares false
    // with everything, and ends up at 0 just as -5 does.
    if (!(position > 0.0f)) {
        position = 0.0f;
    }
    // The end itself is allowed. With a length of 60, a request for 75 becomes 60 and 59.5 is
    // kept.
    if (sequence != nullptr && !(sequence->length > position)) {
        position = sequence->length;
    }
    // Both positions are compared because they can differ during playback. With the head at 10 and
    // the last head at 9, a request for 10 still has to bring the last one up to 10; when both
    // already match, no change is marked.
    if (position != instance->headPosition || position != instance->lastHeadPosition) {
        instance->headPosition = position;
        instance->lastHeadPosition = position;
        // The mark belongs to the element although the position lives in the instance, which is
        // why the element was asked for as well.
        element->changedMask |= SEQUENCE_CHANGED_HEAD;
    }
}

BUILTIN_FUNCTION(F_LayerSequenceHeadDir)
{
    // Only the instance changes; no change bit is set on the element.
    if (CSequenceInstance* instance = InstanceFromArgs(result, RValue_MakeReal(-1.0), argc, args, 2)) {
        // Only the sign counts; 0 and a value that is no number keep the direction.
        const float direction = KVGetFloat(args, 1);
        if (direction > 0.0f) {
            instance->headDirection = 1.0f;
        } else if (direction < 0.0f) {
            instance->headDirection = -1.0f;
        }
    }
}

BUILTIN_FUNCTION(F_LayerSequenceSpeedScale)
{
    if (CSequenceInstance* instance = InstanceFromArgs(result, RValue_MakeReal(-1.0), argc, args, 2)) {
        // Stored as given, without clamping, and separate from the direction.
        instance->speedScale = KVGetFloat(args, 1);
    }
}

BUILTIN_FUNCTION(F_LayerSequencePause)
{
    SequenceInstance_Pause(InstanceFromArgs(result, RValue_MakeReal(-1.0), argc, args, 1));
}

BUILTIN_FUNCTION(F_LayerSequencePlay)
{
    CSequenceInstance* instance = InstanceFromArgs(result, RValue_MakeReal(-1.0), argc, args, 1);
    if (instance == nullptr) {
        return;
    }
    SequenceInstance_Resume(instance);
    // A paused run that had not finished goes on from where its head stands; only a finished one
    // is moved below.
    if (instance->finished == 0) {
        return;
    }
    // A finished run starts again from its start, or from one frame before the end running backwards.
    const CSequence* sequence = SequenceTable_Get(instance->sequence);
    // A direction of 0 counts as forwards.
    if (instance->headDirection >= 0.0f) {
        instance->headPosition = 0.0f;
        instance->lastHeadPosition = 0.0f;
    } else if (sequence != nullptr) {
        // With a length of 60, a backward run starts at 59. Both positions get the same value, as
        // they do when the head is set by hand.
        instance->headPosition = sequence->length - 1.0f;
        instance->lastHeadPosition = instance->headPosition;
    }
    // Cleared in each case, even when the sequence was not found and the head stayed where it was.
    instance->finished = 0;
}

BUILTIN_FUNCTION(F_LayerSequenceGetX)
{
    GetElement(result, argc, args, [](const Sequence& element) { return double{element.x}; });
}

BUILTIN_FUNCTION(F_LayerSequenceGetY)
{
    GetElement(result, argc, args, [](const Sequence& element) { return double{element.y}; });
}

BUILTIN_FUNCTION(F_LayerSequenceGetAngle)
{
    GetElement(result, argc, args, [](const Sequence& element) { return double{element.angle}; });
}

BUILTIN_FUNCTION(F_LayerSequenceGetXScale)
{
    GetElement(result, argc, args, [](const Sequence& element) { return double{element.xscale}; });
}

BUILTIN_FUNCTION(F_LayerSequenceGetYScale)
{
    GetElement(result, argc, args, [](const Sequence& element) { return double{element.yscale}; });
}

BUILTIN_FUNCTION(F_LayerSequenceGetHeadPos)
{
    GetInstance(result, argc, args, -1.0,
                [](const CSequenceInstance& instance, RValue& out) { out = RValue_MakeReal(instance.headPosition); });
}

BUILTIN_FUNCTION(F_LayerSequenceGetHeadDir)
{
    // The preset is 1 and not -1, because -1 is a real answer here, meaning backwards. A missing
    // instance thus reads as running forwards.
    GetInstance(result, argc, args, 1.0,
                [](const CSequenceInstance& instance, RValue& out) { out = RValue_MakeReal(instance.headDirection); });
}

BUILTIN_FUNCTION(F_LayerSequenceGetSpeedScale)
{
    GetInstance(result, argc, args, -1.0,
                [](const CSequenceInstance& instance, RValue& out) { out = RValue_MakeReal(instance.speedScale); });
}

BUILTIN_FUNCTION(F_LayerSequenceIsPaused)
{
    // Three answers are possible: 1 when paused, 0 when not, and -1 when there is no instance.
    GetInstance(result, argc, args, -1.0,
                [](const CSequenceInstance& instance, RValue& out) { out = RValue_MakeReal(instance.paused != 0 ? 1.0 : 0.0); });
}

BUILTIN_FUNCTION(F_LayerSequenceIsFinished)
{
    GetInstance(result, argc, args, -1.0, [](const CSequenceInstance& instance, RValue& out) {
        out = RValue_MakeReal(instance.finished != 0 ? 1.0 : 0.0);
    });
}

BUILTIN_FUNCTION(F_LayerSequenceGetLength)
{
    // Through the instance's sequence, not the element's index.
    GetInstance(result, argc, args, -1.0, [](const CSequenceInstance& instance, RValue& out) {
        // If the instance's sequence is no longer in the table, the preset -1 stands.
        if (const CSequence* sequence = SequenceTable_Get(instance.sequence)) {
            out = RValue_MakeReal(sequence->length);
        }
    });
}

BUILTIN_FUNCTION(F_LayerSequenceGetSequence)
{
    GetInstance(result, argc, args, -1.0, [](const CSequenceInstance& instance, RValue& out) {
        // Not const, because the sequence object itself is handed to the script.
        if (CSequence* sequence = SequenceTable_Get(instance.sequence)) {
            RValue_SetObject(&out, sequence);
        }
    });
}

BUILTIN_FUNCTION(F_LayerSequenceGetInstance)
{
    // The instance is taken as non-const here, unlike in the other readers, because its address is
    // passed on to get the script object.
    GetInstance(result, argc, args, -1.0, [](CSequenceInstance& instance, RValue& out) {
        if (KVObjectBase* object = SequenceInstance_ScriptObject(&instance)) {
            RValue_SetObject(&out, object);
        }
    });
}

BUILTIN_FUNCTION(F_SequenceInstanceExists)
{
    // A boolean from the start, so a wrong count or a missing room answers false and not -1.
    result = RValue_MakeBool(false);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    // The argument is a sequence index, not an element id; it is compared with the index stored at
    // creation.
    const int32_t sequence = KVGetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        return;
    }
    // The kind word is not compared: an element waiting for removal still plays its sequence.
    for (int32_t i = 0; i < room->sequenceElementCount; ++i) {
        // The room's list holds ids, so each is looked up before use and one that no longer finds
        // an element is skipped.
        const CLayerElement* element = Layer_FindElement(room, static_cast<int32_t>(room->sequenceElements[i]), nullptr);
        // The kind has to be tested before the cast, since an id alone does not say what sort of
        // element it names. The first match ends the search.
        if (element != nullptr && LayerElement_Kind(element) == LAYER_ELEMENT_SEQUENCE &&
            static_cast<const Sequence*>(element)->sequenceIndex == sequence) {
            result = RValue_MakeBool(true);
            return;
        }
    }
}
