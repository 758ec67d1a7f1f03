// LayerParticleEffects: where the ready-made effects are drawn: the two shared systems below and above the instances, and each layer's own effect system.
#pragma once

#include <cstdint>

class CLayer;
class CRoom;

// The shared systems' depths: below the instances of a usual room, and above everything in it.
constexpr int32_t EFFECT_BELOW_DEPTH = 50;
constexpr int32_t EFFECT_ABOVE_DEPTH = -15000;

// Makes each shared system that does not exist (persistent, "below" first), then the effect types
// when they do not exist.
void Effect_Init();
// Effect_Init, then the effect of the kind into the system (unknown kinds do nothing).
void Effect_Fire(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// The shared system below (or above) the instances, -1 while it does not exist.
int32_t Effect_SharedSystem(bool above);
// Effect_Fire into the shared system below (or above) the instances.
void Effect_FireShared(bool above, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// The particles of both shared systems cleared; the layers' own systems are left alone.
void Effect_Clear();
// Effect_Fire into the layer's own system (not persistent), made on first use; the layer belongs to the
// room the layer built-ins act on.
void Effect_FireOnLayer(CLayer* layer, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Effect_FireOnLayer on the room's dynamic layer of exactly that depth, made when there is none;
// nothing without a room.
void Effect_FireAtDepth(CRoom* room, int32_t depth, int32_t kind, float x, float y, int32_t size, uint32_t colour);
