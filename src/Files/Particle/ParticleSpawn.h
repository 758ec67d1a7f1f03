// ParticleSpawn: making particles: one spawn at a point, spawns over an emitter's region, the random distributions and the cap per emitter.
#pragma once

#include <cstdint>

#include "Files/Particle/CParticleEmitter.h"
#include "Files/Particle/CParticleSystem.h"

// The most particles one emitter holds. Types that spawn each other every step (or a type of life 1
// that dies into itself) would otherwise grow an emitter without end inside one ageing pass; the cap
// is ten times the busiest effect the benchmarks measure (100,000), about 100 MB of particles.
constexpr int64_t PARTICLE_MAX_PER_EMITTER = 1000000;
// Slots an emitter's array is given beyond what a spawn needs when it grows. It grows by half its
// capacity when that is more: spawns made one at a time (a stream, the spawns of the ageing pass)
// would otherwise copy the whole array every hundred particles.
constexpr int64_t PARTICLE_ARRAY_SPARE = 100;
// Share of a relative emitter's area (width x height) that is its number of particles per unit.
constexpr double PARTICLE_RELATIVE_DENSITY = 0.00003;

// How many of n more particles the emitter takes (the array grown when needed): n, or what the cap
// leaves, said once on the debug console when the cap refuses some.
int64_t ParticleEmitter_Reserve(CParticleEmitter* emitter, int64_t n);
// n particles of the type at (x, y); a type that does not exist makes none. With an override colour
// the particles keep that one colour.
void Particle_SpawnAt(CParticleSystem* system, CParticleEmitter* emitter, float x, float y, int32_t type, int64_t n,
                      bool overrideColour, uint32_t colour);
// The same by system id and emitter index (nothing when either names none).
void Particle_Spawn(int32_t system, int32_t emitter, float x, float y, int32_t type, int64_t n, bool overrideColour,
                    uint32_t colour);
// The particles of one emission over the region (xmin, ymin, width, height) with its shape and
// distribution; nothing for a type that does not exist.
void Particle_SpawnInRegion(CParticleSystem* system, CParticleEmitter* emitter, float xmin, float ymin, float width,
                            float height, int32_t shape, int32_t distribution, int32_t type, float number);
// A value in [min, max) by the distribution (min itself when the range is not positive).
float Particle_RandomInRange(float min, float max, int32_t distribution);
