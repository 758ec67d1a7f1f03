// ParticleEffects: the twelve ready-made effects: their particle types, the speed factor that scales them and their emission into a system.
#pragma once

#include <cstdint>

// Kinds 0..EFFECT_KIND_COUNT - 1; sizes 0 small, 2 large, any other value medium.
constexpr int32_t EFFECT_KIND_COUNT = 12;
constexpr int32_t EFFECT_SIZE_SMALL = 0;
constexpr int32_t EFFECT_SIZE_LARGE = 2;

// The factor the effects' per-step numbers are multiplied by (and their lives divided by), so that an
// effect lasts about as long in seconds at any game speed: 1 up to 30 frames a second (game speed or
// measured rate), else 30 over the measured rate when the game speed is at least 1.2 times it, else
// 30 over the game speed.
float Effect_SpeedFactor();
// R(v): v / factor to the nearest whole number (ties to even), held within the 32-bit range.
int32_t Effect_Steps(double v, float factor);

// The effect types: made once, and again after every type was destroyed (or one of them was).
bool EffectTypes_Exist();
void EffectTypes_Create();
// The type an effect kind uses (its second one for kind 0); -1 before they are made.
int32_t EffectTypes_Get(int32_t kind, int32_t second = 0);

// Sets the kind's types up for the size and the current speed factor and spawns its particles into
// the system's first emitter in use (made when there is none), in the colour (kind 0's core in black).
// Kinds outside 0..11 do nothing, and so do rain and snow (10, 11) without a running room, whose
// particles fall over the room wherever x and y are.
void Effect_Emit(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour);
