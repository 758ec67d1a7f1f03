// ParticleSystems: particle systems as the runner uses them: their records' life, settings, the per-frame update, drawing and what sequences ask of them.
#pragma once

#include <cstdint>

#include "Files/Particle/CParticleSystem.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleSystemTable.h"

// The placement of a system's layer element as the layer code reads it (the systems sit below the
// layers): its position, scales and angle in degrees.
struct ParticleElementPlacement {
    float x, y, xscale, yscale, angle;
};
// False when no element has the id. Registered by the layer code when it binds a system to an element;
// returns the reader it replaces.
using ParticleElementReader = bool (*)(int32_t elementId, ParticleElementPlacement* placement);
ParticleElementReader ParticleSystem_SetElementReader(ParticleElementReader reader);

// The records (the layer code places them on layers): a new one in its defaults (id as
// ParticleSystemTable_Add takes it), the reset that keeps the id, the element and the room-end flag
// (particles cleared, emitters freed), its destruction, and the copy of an asset's settings and
// emitters (each emitter copied from the asset's last to its first, its delay and interval rolled,
// a stream set or the first burst made).
int32_t ParticleSystem_AddRecord(int32_t id);
void ParticleSystem_ResetRecord(int32_t id);
void ParticleSystem_DestroyRecord(int32_t id);
void ParticleSystem_ApplyAsset(int32_t id, int32_t asset);
// Destroys every system, then the tables start again (start-up and shutdown; no room exists then).
void ParticleSystem_DestroyAll();
// The particles of every system that carry the type lose it (the type was destroyed).
void ParticleSystem_ForgetType(int32_t type);
// A game's end: every system's particles and emitters, the systems, the types and the assets freed
// (the shape textures stay, as the device does).
void Particle_FreeGameParticles();
// The end of the run: the game's particles as above, then the shape textures.
void Particle_Shutdown();

// The index of the asset the system was made from; -1 for none or when no system has the id.
int32_t ParticleSystem_GetSourceAsset(int32_t id);

// Setters; each ignores an id that names no system.
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAngle(int32_t id, float angle);
void ParticleSystem_SetColour(int32_t id, uint32_t colour, float alpha);
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool automatic);
void ParticleSystem_SetAutomaticDraw(int32_t id, bool automatic);
void ParticleSystem_SetGlobalSpace(int32_t id, bool global);
void ParticleSystem_SetMatrix(int32_t id, const Matrix4& matrix);
// Stores the depth and lists the system, once, for the move to a layer of that depth between passes.
void ParticleSystem_SetDepth(int32_t id, float depth);

// Frees every particle record and array of every emitter; the particles of all its emitters.
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_CountParticles(int32_t id);

// n particles of the type at (x, y) in the system's first emitter that is enabled and in use, or in a
// new emitter when it has none; with the override each keeps the one colour.
void ParticleSystem_SpawnParticles(int32_t id, float x, float y, int32_t type, int64_t n, bool overrideColour,
                                   uint32_t colour);
// One emission of the asset's design with its regions moved to (x, y): asset emitter m - 1 - j (the
// enabled ones) emits into the system's j-th emitter that is enabled and in use, made when the system
// has fewer than the asset's m. A missing system or asset is said on the error console.
void ParticleSystem_BurstAsset(int32_t id, float x, float y, int32_t asset);

// One step: the matrix rebuilt from the element, origin, position and angle, then each enabled emitter
// in use or draining steps its particles and counts its delay and interval down.
void ParticleSystem_Update(int32_t id);
// The end of the update passes: every system with automatic update, run-time ones first.
void ParticleSystem_UpdateAll();

// Whether the layer draws the system itself (it exists and draws automatically), and its matrix.
bool ParticleSystem_GetLayerDraw(int32_t id, Matrix4* matrix);
// Draws every enabled emitter's particles in the system's order, tinted by the colour and alpha; a
// global-space system draws under the identity world matrix.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);

// What sequence particle tracks ask: the emitter count, a delay drawn anew, whether an emitter bursts
// once (in use, enabled, a burst emitter without delay left) with its number, and a burst of the
// emitter's own type.
int32_t ParticleSystem_EmitterCount(int32_t id);
void ParticleEmitter_ResetDelay(int32_t id, int32_t emitter);
bool ParticleEmitter_BurstsOnce(int32_t id, int32_t emitter, float* number);
void ParticleSystem_EmitterBurst(int32_t id, int32_t emitter, float number);
