// LayerHooks: the layer entries the shell installs for rooms and the run loop.
#pragma once

#include <cstdint>

#include "Files/Room/Room_Layers.h"

class CInstance;
class CRoom;

// The room's layer operations, filled from the layer code.
RoomLayerHooks Layer_RoomHooks();

// The run loop's entries over the current room.
void Layer_MoveInstanceToDepth(CInstance* instance);
void Layer_RemoveQueuedElement(CRoom* room, void* element);
// The name of the instance's layer to carry into the next room; null for a dynamic or no layer.
const char* Layer_NameOfInstanceLayer(CInstance* instance);
// The layer of the current room a carried instance goes to: the one of that name, else a new one
// at the instance's depth; -1 for no name.
int32_t Layer_ForCarriedInstance(CInstance* instance, const char* layerName);
void Layer_RemoveInstanceFromCurrentRoom(CInstance* instance);
// Puts the instance on the layer of the current room (the dynamic layer of its depth when the id
// names none).
void Layer_PlaceInstanceInCurrentRoom(CInstance* instance, int32_t layerId);

// The game's end in this process (before a restart or exit, after the rooms went): the held UI
// layers go, layer and element ids start again, no target room is chosen.
void Layer_Shutdown();
