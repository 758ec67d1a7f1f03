// LayerInstanceBuiltins: layer-wide activation, layer_add_instance, layer_destroy_instances, layer_has_instance, layer_instance_get_instance.
#include "Files/Layer/Builtins/LayerInstanceBuiltins.h"

#include <vector>

#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

namespace {

// Lets scripts work on the instances a layer holds, by walking its element list or by looking an
// instance up by id. In the running room elements lead to live instances, and placing one moves it
// between layers; a room that is not running gets only an element with the instance's id. Helpers
// that need the live instance go through InstanceOf, whose null covers both other element kinds
// and elements without a live instance, so their loops skip either. Code that can destroy a layer
// or run events looks the layer up by id again before going on.
CInstance* InstanceOf(const CLayerElement* element)
{
    if (LayerElement_Kind(element) != LAYER_ELEMENT_INSTANCE) {
        return nullptr;
    }
    return static_cast<const CLayerInstanceElement*>(element)->instance;
}

// An ordinary layer keeps active instances first and deactivated ones last, so the walk ends at the
// first instance already in the wanted state.
void SetLayerActivation(RValue& result, int argc, RValue* args, bool active)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        return;
    }
    // Starts at the end where instances still to be changed are. With A and B active and C and D
    // deactivated, activating goes D, C and stops at B; deactivating goes A, B and stops at C.
    for (const CLayerElement* element = active ? layer->elements.last : layer->elements.first; element != nullptr;
         element = active ? element->prev : element->next) {
        CInstance* instance = InstanceOf(element);
        if (instance == nullptr) {
            continue;
        }
        // When activating, a missing deactivated flag means the instance is already active; when
        // deactivating, a set flag means it is already off. Both end the walk, not just this step.
        if (instance->HasFlag(INSTANCE_FLAG_DEACTIVATED) != active) {
            return;
        }
        instance->SetDeactivatedFlag(!active);
        Run_NoteActivationChange(instance);
    }
}

// A stored room records the id only; an element the id already has on its own layer is replaced.
void RecordInstanceOnLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    CLayerInstanceElement** found = room->instanceElementMap.Find(instanceId);
    CLayerInstanceElement* older = found != nullptr ? *found : nullptr;
    // Looks the older element's layer up by id to confirm that the room still holds that same
    // record. An element without a layer, or on a layer with id -1, is not replaced.
    CLayer* olderLayer = older != nullptr && older->layer != nullptr && older->layer->id != -1
                             ? Layer_FindByID(room, older->layer->id)
                             : nullptr;
    // With a mismatch the older element is left untouched, and the new one is still added below.
    if (olderLayer != nullptr && olderLayer != older->layer) {
        VM_Warning("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, olderLayer->id);
    } else if (olderLayer != nullptr) {
        // The maps, the list and the room's last-element pointer must all let go of the element
        // before its record is returned for reuse.
        room->elementMap.Remove(older->id);
        room->instanceElementMap.Remove(instanceId);
        olderLayer->elements.Unlink(older);
        if (room->lastElement == older) {
            room->lastElement = nullptr;
        }
        Layer_ReturnInstanceElement(older);
        // A dynamic layer goes once its last element has left, except the target layer, which is
        // about to receive the new element.
        if (olderLayer->dynamic != 0 && olderLayer->elements.count == 0 && olderLayer != layer) {
            Layer_Destroy(room, olderLayer->id);
        }
    }
    CLayerInstanceElement* element = Layer_NewInstanceElement();
    element->instanceId = instanceId;
    element->id = Layer_NextElementId();
    Layer_InsertElement(room, layer, element, false);
}

// The first match ends the walk; an instance of a descendant object counts as a match.
bool LayerHoldsObject(const CLayer* layer, int32_t objectIndex)
{
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        const CInstance* instance = InstanceOf(element);
        if (instance == nullptr) {
            continue;
        }
        // An instance bound to no object definition matches by its index alone.
        if (instance->objectIndex == objectIndex ||
            (instance->object != nullptr && instance->object->IsDescendantOf(objectIndex))) {
            return true;
        }
    }
    return false;
}

}  // namespace

BUILTIN_FUNCTION(F_InstanceDeactivateLayer)
{
    SetLayerActivation(result, argc, args, false);
}

BUILTIN_FUNCTION(F_InstanceActivateLayer)
{
    SetLayerActivation(result, argc, args, true);
}

BUILTIN_FUNCTION(F_LayerAddInstance)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_RequireTargetLayer(args, 0, &room);
    if (layer == nullptr) {
        return;
    }
    const int32_t id = KVGetInt32(args, 1);
    // For a room that is not running the id is recorded without looking for a live instance, and
    // the result stays -1 as it does on the live path.
    if (!LayerRule_IsRunningRoom(room)) {
        RecordInstanceOnLayer(room, layer, id);
        return;
    }
    CInstance* instance = Instance_Find(id);
    if (instance == nullptr) {
        VM_Error("%s() - could not find specified instance", RFunction_GetName());
        return;
    }
    // Copied now because the layer record may be gone after the removal.
    const int32_t layerId = layer->id;
    Layer_RemoveInstance(room, instance);
    // Taking the instance off may have destroyed the layer (a dynamic layer it held alone): then it
    // goes back to the dynamic layer of its depth instead of onto a freed record.
    layer = Layer_FindByID(room, layerId);
    if (layer != nullptr) {
        Layer_AddInstanceToLayer(room, layer, instance, 0);
    } else {
        Layer_AddInstance(room, instance);
    }
}

BUILTIN_FUNCTION(F_LayerDestroyInstances)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "takes one argument")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_FindTargetLayer(args, 0, &room);
    if (layer == nullptr) {
        return;
    }
    // Destroy events may free, move or add elements: the instances are taken first, each is
    // destroyed while still on this layer, and those the events create stay.
    std::vector<int32_t> ids;
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        if (LayerElement_Kind(element) == LAYER_ELEMENT_INSTANCE) {
            // Ids are kept instead of element pointers, since an earlier instance's events may
            // free an element that is still waiting its turn.
            ids.push_back(static_cast<const CLayerInstanceElement*>(element)->instanceId);
        }
    }
    const int32_t layerId = layer->id;
    for (int32_t id : ids) {
        // The old pointer is only compared here, not followed, as it may point to a freed record.
        if (Layer_FindByID(room, layerId) != layer) {
            return;  // an event destroyed the layer
        }
        CLayerInstanceElement** found = room->instanceElementMap.Find(id);
        // Looked up afresh for each id: an instance that an earlier event removed or moved to
        // another layer is skipped.
        if (found != nullptr && (*found)->layer == layer) {
            Layer_RemoveElementRecord(room, *found, false, true, true);
        }
    }
}

BUILTIN_FUNCTION(F_LayerHasInstance)
{
    result = RValue_MakeBool(false);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        LayerRule_Warn("could not find specified layer in current room");
        return;
    }
    const int32_t target = KVGetInt32(args, 1);
    // One argument serves two questions: a value below INSTANCE_ID_BASE is an object index, tested
    // against the instances on the layer, and one from the base upwards is an instance id.
    if (target < INSTANCE_ID_BASE) {
        result = RValue_MakeBool(LayerHoldsObject(layer, target));
        return;
    }
    const CInstance* instance = Instance_Find(target);
    if (instance == nullptr) {
        LayerRule_Warn("could not find specified instance");
        return;
    }
    // Answered from the instance's own fields without walking the layer. Both tests are needed:
    // the layer id counts only while the on-layer flag is set.
    result = RValue_MakeBool(instance->HasFlag(INSTANCE_FLAG_ON_LAYER) && instance->layer == layer->id);
}

BUILTIN_FUNCTION(F_LayerInstanceGetInstance)
{
    // This reference to no instance remains for a wrong count, no target room or no such instance
    // element.
    result = RValue_MakeRef(INSTANCE_REF_TAG, INSTANCE_NOONE);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        return;
    }
    if (const CLayerElement* element = LayerRule_FindFamilyElement(room, args, 0, LAYER_ELEMENT_INSTANCE)) {
        // Takes the id stored in the element, not the live instance, so it also works for a room
        // that is not running.
        result = RValue_MakeRef(INSTANCE_REF_TAG, static_cast<const CLayerInstanceElement*>(element)->instanceId);
    }
}
