// ParticleSystems: the particle system instances the layers attach to their elements.
#pragma once

#include <cstdint>
#include <vector>

struct Matrix4;

// A particle system instance by id (null: none exists until the particle subsystem makes them).
void* ParticleSystem_Get(int32_t id);
// The index of the asset the system instance was made from; -1 when no system has the id.
int32_t ParticleSystem_GetSourceAsset(int32_t id);
// Makes a system from the asset, attached to a layer's element under the id; false while the
// particle subsystem is not built (the element then shows nothing).
bool ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, void* element, int32_t id);
// Whether the asset index names a particle system asset (none until their chunk is loaded).
bool ParticleSystem_AssetExists(int32_t asset);
// Particle-system assets as the asset lookups see them, by the asset's own index field: none is found
// (-1), named (null) or listed until their chunk is loaded.
int32_t ParticleSystem_FindAsset(const char* name);
const char* ParticleSystem_GetAssetName(int32_t index);
void ParticleSystem_ListAssetIds(std::vector<int32_t>& ids);
// Whether the system is drawn with its layer element, and the matrix it is drawn with; false when no
// system has the id.
bool ParticleSystem_GetLayerDraw(int32_t id, Matrix4* matrix);
// Draws the system's particles tinted by the colour and alpha (nothing when no system has the id).
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);

// The system services sequence particle tracks use; each acts on no system until particles exist.
// A system made from the asset with no layer and no element; -1 (none made) until particles exist.
int32_t ParticleSystem_CreateDetached(int32_t asset);
// Destroys the system; acts on no system until particles exist.
void ParticleSystem_Destroy(int32_t id);
// Whether the particle pass draws and steps the system by itself; acts on no system until particles exist.
void ParticleSystem_SetAutomaticDraw(int32_t id, bool automatic);
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool automatic);
// The matrix the system's particles are placed with; acts on no system until particles exist.
void ParticleSystem_SetMatrix(int32_t id, const Matrix4& matrix);
// The emitters of the system (0 until particles exist).
int32_t ParticleSystem_EmitterCount(int32_t id);
// Starts the emitter's delay over; acts on no system until particles exist.
void ParticleEmitter_ResetDelay(int32_t id, int32_t emitter);
// Whether the emitter bursts once (in use, enabled, a single burst with no delay left), and the
// stream count of its particle type; false (no emitter) until particles exist.
bool ParticleEmitter_BurstsOnce(int32_t id, int32_t emitter, int32_t* count);
// Emits the count of the emitter's particle type at once; acts on no system until particles exist.
void ParticleSystem_EmitterBurst(int32_t id, int32_t emitter, int32_t count);
// Steps the system once; acts on no system until particles exist.
void ParticleSystem_Update(int32_t id);
