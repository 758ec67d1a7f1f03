// ParticleDraw: an emitter's particles turned into sprites, override frames or quads of the built-in shapes.
#pragma once

#include <cstdint>

#include "Files/Particle/CParticleEmitter.h"
#include "Files/Particle/CParticleSystem.h"

// Half the side of a built-in shape's quad, and where an override image is anchored.
constexpr float PARTICLE_SHAPE_HALF_SIDE = 32.0f;

// Draws particles first, first + step, ... up to but not including end, tinted by the system's and the
// given colour and alpha; the blend factors are as they were afterwards.
void ParticleEmitter_DrawRange(const CParticleSystem* system, const CParticleEmitter* emitter, int32_t first,
                               int32_t end, int32_t step, uint32_t colour, float alpha);
