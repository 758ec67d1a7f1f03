// LayerScripts: the layer reference, the target room of the layer built-ins, the forced draw depth and a layer's begin and end scripts.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CLayer;
class CRoom;

// The reference tag of layers ("layer"); the low 32 bits hold the layer id.
constexpr uint32_t LAYER_REF_TAG = 0x08000006;
RValue Layer_MakeRef(int32_t layerId);

// The room chosen with layer_set_target_room (-1: none, the current room).
void Layer_SetTargetRoomIndex(int32_t room);
int32_t Layer_GetTargetRoomIndex();
// The room the layer built-ins act on: the current room with none chosen; a visited persistent
// room's running record; else the stored room (the current room for an index naming none).
CRoom* Layer_GetTargetRoom();

// When on, layer drawing and immediate tile drawing use the forced depth (within the depth limits)
// instead of their own; both last for the whole process.
extern bool g_LayerForceDepth;
extern float g_LayerForcedDepth;

// Store a script value (a script index or a method) in the slot; an object value gives the layer
// its collector proxy.
void Layer_SetBeginScript(CLayer* layer, const RValue* value);
void Layer_SetEndScript(CLayer* layer, const RValue* value);
// Whether the slot holds something runnable: an index of 0 or more, or a method.
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);
