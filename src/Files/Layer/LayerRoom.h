// LayerRoom: a room's layer order, its id maps, and the operations that place layers, elements and instances.
#pragma once

#include <cstdint>

#include "Files/Layer/CLayer.h"

class CRoom;

// Layer ids: a layer made at run time takes max(counter, floor) + 1; the floor is the highest id
// stored in the game data.
void Layer_SetIDFloor(int32_t floor);
int32_t Layer_GetIDFloor();
int32_t Layer_GetIDCounter();
// Element ids come from one counter and are never reused.
int32_t Layer_NextElementId();
int32_t Layer_GetElementIDCounter();
// A layer restored from a saved game keeps its id: later layers made at run time pass it.
void Layer_NoteRestoredId(int32_t id);
// Back to the start of a run (counters and floor 0; the held UI layers are dropped).
void Layer_ResetIds();

// Places a layer in the room's order: UI layers first, each group ascending by depth, a new layer
// after those of equal depth.
void Layer_InsertInOrder(CRoom* room, CLayer* layer);
// Links the layer at the end of the order and enters it in the layer map (room copies).
void Layer_AppendToOrder(CRoom* room, CLayer* layer);

// Layer and element names compare ignoring ASCII letter case.
bool Layer_NamesEqual(const char* a, const char* b);
CLayer* Layer_FindByID(CRoom* room, int32_t id);
// The first named layer equal to the text ignoring ASCII letter case.
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_FindDynamicAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** layerOut);
int32_t Layer_GetInstanceLayerID(CRoom* room, int32_t instanceId);
int32_t Layer_GetDepth(const CLayer* layer);

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name, int32_t kind);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
// Destroys the layer and everything on it (instances with their events).
void Layer_Destroy(CRoom* room, int32_t id);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool build);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool dynamicOnly);
void Layer_RemoveElement(CRoom* room, int32_t id, bool destroyEmptyDynamic, bool destroyInstance, bool fromPending);
void Layer_RemoveElementRecord(CRoom* room, CLayerElement* element, bool destroyEmptyDynamic, bool destroyInstance,
                               bool fromPending);

void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance);

// Room life: start (elements built, instances placed), end (run-time parts released), record gone.
void Layer_PrepareRoom(CRoom* room);
void Layer_ReleaseRoomRuntime(CRoom* room);
// Frees every layer and element of the room (UI layers too: the room end has held those of a
// room it leaves) and empties its maps.
void Layer_FreeAll(CRoom* room);
// Room end: the UI layers are held for the next room, then the run-time parts are released.
void Layer_EndRoom(CRoom* room);
// UI layers carried from one room to the next.
void Layer_StashUILayers(CRoom* room);
void Layer_RestoreUILayers(CRoom* room);
// Room start of the current room: its UI layers restored, its elements built (rows of the stage table).
void Layer_RestoreCurrentUILayers();
void Layer_PrepareCurrentRoom();
int32_t Layer_GetHeldUILayerCount();
// Frees the held UI layers and their elements (the game ends).
void Layer_DropHeldUILayers();
// Frees one held UI layer with its elements; false when the layer is not held.
bool Layer_DropHeldUILayer(CLayer* layer);

// Unlinks a layer from the order and the layer map (its elements stay).
void Layer_UnlinkFromOrder(CRoom* room, CLayer* layer);
