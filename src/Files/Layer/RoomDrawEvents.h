// RoomDrawEvents: the draw events over a room's layers (the fast way and the full walk), the pre-draw clear and the per-layer hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

class CLayer;
struct CLayerElement;
class CRoom;

// The layer-kind masks the passes select layers with.
constexpr int32_t ROOM_DRAW_MASK_VIEWS = 3;
constexpr int32_t ROOM_DRAW_MASK_GUI = 4;

// Performs (type, subtype) for the visible instances on the visible layers whose kind is in the
// mask, layer by layer with each layer's frame, hooks, shader and depth; bounds become the view bounds.
void Room_PerformDrawEvent(const float* bounds, int32_t type, int32_t subtype, int32_t mask);
// The pre-draw event: every layer's scripts run around its instances; with clear, the back buffer is
// cleared with the window colour once, right before the first handler. Whether it cleared.
bool Room_PerformPreDrawEvent(const float* bounds, int32_t type, int32_t subtype, bool clear);

// The layer effect's method of that name ("layer_begin", "layer_end") for the layer.
void Layer_RunEffectHook(CLayer* layer, const char* name, int32_t type, int32_t subtype);
// A layer's begin or end script: a method on the camera table's hook instance, or a script on the
// layer-script instance; -1, other negative numbers and numbers naming no script run nothing.
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype);
// shader_set of the id; -1 selects nothing.
void Layer_SetShader(int32_t shaderId);
// No shader selected (after a layer that set one).
void Layer_ResetShader();
// The draw depth of a layer: the forced one when forced.
void Layer_ApplyDrawDepth(const CLayer* layer);

// The ids of the room's layers in drawing order, the highest depth first: walks re-find each by
// id, since script code run inside a walk may destroy layers.
std::vector<int32_t> Room_LayerIds(const CRoom* room);
// After script code ran for an element: the element that follows it, or null when the element or
// its layer is gone or the element moved to another layer (the walk of that layer ends).
CLayerElement* Room_NextAfterCallback(CRoom* room, int32_t layerId, const CLayer* layer, int32_t elementId);
