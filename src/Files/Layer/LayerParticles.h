// LayerParticles: particle systems placed on room layers: their elements made, moved and removed, and carried from one room to the next.
#pragma once

#include <cstdint>

class CLayer;
struct CLayerParticleElement;

// A new system on a new element: on the layer with the id in the room the layer built-ins act on (-1
// when it has no such layer; a room other than the running one puts it at depth 0 of the running
// room), or without a layer id at depth 0 of the running room. The id is the system's (-1: a
// run-time one); returns the system's id, or -1.
int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id);
// The record for an element (or none: the system then waits for the next room start), bound both
// ways; a layer gives the system its depth. The system's id, or -1 (the element is left as it was).
int32_t ParticleSystem_CreateRecord(CLayer* layer, bool persistent, CLayerParticleElement* element, int32_t id);
// A system made from the asset, on the element given (with its layer) or, without one, as
// ParticleSystem_CreateOnLayer places it; -1 when the asset does not exist or no system was made.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, CLayerParticleElement* element,
                                       int32_t id);
// A persistent system from the asset with no layer given: like any script-made system it gets an
// element at depth 0 of the running room. -1 when none is made.
int32_t ParticleSystem_CreateDetached(int32_t asset);
// Resets the system; with moveToDepthZero, a system whose layer is missing or not at depth 0 gets a
// new element on a layer at depth 0 of the running room.
void ParticleSystem_Reset(int32_t id, bool moveToDepthZero);
// Resets the system, removes its element from the running room (an emptied dynamic layer goes too)
// and frees it.
void ParticleSystem_Destroy(int32_t id);
// A new element on the layer of the running room (the system takes its depth), or when that fails
// on a layer at the system's depth.
void ParticleSystem_SetLayer(int32_t id, int32_t layerId);
// A new element on a layer at the system's depth (the listed move of ParticleSystem_SetDepth).
void ParticleSystem_MoveToDepth(int32_t id);
// The id of the layer holding the system's element, -1 for none.
int32_t ParticleSystem_GetLayer(int32_t id);
// Room end: systems not made persistent are destroyed (an element of theirs on an ordinary layer stays
// with the room); the others lose their element and remember the name of its ordinary layer.
void ParticleSystem_RoomEnd();
// Room start: each system without an element gets one on the layer of the name it remembers (found
// or made at its depth), else on a layer at its depth.
void ParticleSystem_RoomStart();
// The names the last room end remembered (tests).
int32_t ParticleSystem_CarriedCount();
