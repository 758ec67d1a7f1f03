// LayerHooks: what rooms and the run loop call in the layer code, gathered for the shell to install.
#include "Files/Layer/LayerHooks.h"

#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoomData.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Layer/LayerUpdate.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

// Gathers the layer code's functions into one table and adds small adapters for callers that hold
// only an instance. The adapters act on Run_CurrentRoom, so their result depends on when they run.
// An instance's layer name must be read while the old room is current, and the layer for that name
// looked up once the new room is. The id found there then goes to
// Layer_PlaceInstanceInCurrentRoom.
RoomLayerHooks Layer_RoomHooks()
{
    RoomLayerHooks hooks;
    hooks.addInstance = Layer_AddInstance;
    hooks.addInstanceToLayer = Layer_AddInstanceToLayer;
    hooks.removeInstance = Layer_RemoveInstance;
    hooks.reorderInstanceElement = Layer_ReorderInstanceElement;
    hooks.instanceLayerId = Layer_GetInstanceLayerID;
    hooks.findById = Layer_FindByID;
    hooks.findByName = Layer_FindByName;
    hooks.layerDepth = Layer_GetDepth;
    hooks.copyRoomLayers = Layer_CopyRoomLayers;
    hooks.buildFromRoomData = Layer_BuildFromRoomData;
    hooks.freeAll = Layer_FreeAll;
    hooks.updateRoomLayers = Layer_UpdateRoomLayers;
    hooks.moveInstanceToDepth = Layer_MoveInstanceToDepth;
    hooks.removeQueuedElement = Layer_RemoveQueuedElement;
    hooks.carriedLayerName = Layer_NameOfInstanceLayer;
    hooks.layerForCarried = Layer_ForCarriedInstance;
    hooks.removeFromCurrentRoom = Layer_RemoveInstanceFromCurrentRoom;
    hooks.placeInCurrentRoom = Layer_PlaceInstanceInCurrentRoom;
    hooks.endRoom = Layer_EndRoom;
    hooks.stashUILayers = Layer_StashUILayers;
    return hooks;
}

void Layer_MoveInstanceToDepth(CInstance* instance)
{
    Layer_UpdateInstanceDepth(Run_CurrentRoom, instance);
}

void Layer_RemoveQueuedElement(CRoom* room, void* element)
{
    auto* queued = static_cast<CLayerElement*>(element);
    // A null room removes nothing. Comparing the pointer as well as the id rejects a different
    // record mapped under the same id.
    CLayerElement** mapped = room != nullptr ? room->elementMap.Find(queued->id) : nullptr;
    // Only an element of this room is removed here: another room's maps would keep a freed record.
    if (mapped != nullptr && *mapped == queued) {
        Layer_RemoveElementRecord(room, queued, true, false, true);
    }
}

const char* Layer_NameOfInstanceLayer(CInstance* instance)
{
    const CLayer* layer = Layer_FindByID(Run_CurrentRoom, instance->layer);
    // This is the layer's own pointer, not a copy, so it must be used or copied before the layer
    // goes.
    return layer != nullptr && layer->dynamic == 0 ? layer->name : nullptr;
}

int32_t Layer_ForCarriedInstance(CInstance* instance, const char* layerName)
{
    if (layerName == nullptr) {
        return -1;
    }
    const CLayer* layer = Layer_FindByName(Run_CurrentRoom, layerName);
    if (layer == nullptr) {
        // The cast drops any fraction: a depth of 99.5 makes the layer at 99.
        layer = Layer_Create(Run_CurrentRoom, static_cast<int32_t>(instance->depth), layerName, LAYER_KIND_ROOM);
    }
    return layer->id;
}

void Layer_RemoveInstanceFromCurrentRoom(CInstance* instance)
{
    Layer_RemoveInstance(Run_CurrentRoom, instance);
}

void Layer_PlaceInstanceInCurrentRoom(CInstance* instance, int32_t layerId)
{
    CLayer* layer = Layer_FindByID(Run_CurrentRoom, layerId);
    if (layer != nullptr) {
        Layer_AddInstanceToLayer(Run_CurrentRoom, layer, instance, 0);
    } else {
        // The -1 that Layer_ForCarriedInstance returns for a missing name normally ends here.
        Layer_AddInstance(Run_CurrentRoom, instance);
    }
}

void Layer_Shutdown()
{
    // The held layers go before the ids restart, so none of them can share an id with a layer made
    // later.
    Layer_DropHeldUILayers();
    Layer_ReleaseScriptInstance();
    Layer_ResetIds();
    Layer_SetTargetRoomIndex(-1);
}
