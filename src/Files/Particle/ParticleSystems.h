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
