// ParticleAssets: the particle-system assets and the emitter assets they are made of, by index, as the data file and scripts give them.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Particle/CParticleEmitter.h"

// A particle-system asset; its position in the asset list is its index (its reference).
struct CParticleSystemAsset {
    char* name = nullptr;  // owned copy, or none
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    int32_t drawOrder = 0;  // 0 oldest first, any other newest first
    uint8_t globalSpace = 0;
    std::vector<int32_t> ownedEmitters;  // emitter assets it made and frees
    std::vector<int32_t> ownedTypes;     // particle types it made and frees
    int32_t index = -1;
    std::vector<int32_t> emitters;  // indexes into the emitter-asset list, in the asset's order
};

// Appends an emitter asset (null: an empty entry) and takes the record; its index.
int32_t ParticleEmitterAsset_Add(CParticleEmitter* emitter);
// The emitter asset of an index; null out of range or for an empty entry.
const CParticleEmitter* ParticleEmitterAsset_Get(int32_t index);
// Appends an asset (null: an empty entry) and takes the record, whose index it sets; its index.
int32_t ParticleSystemAsset_Add(CParticleSystemAsset* asset);
bool ParticleSystemAsset_Exists(int32_t index);
// The asset of an index; null out of range or for an empty entry.
const CParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
// Frees every asset and emitter asset and empties both lists (the particle types stay).
void ParticleAssets_Clear();

// The assets as the asset lookups see them, by each asset's own index field.
bool ParticleSystem_AssetExists(int32_t asset);
// The index of the first asset with the name, -1 for none.
int32_t ParticleSystem_FindAsset(const char* name);
// The name of the asset, null for none.
const char* ParticleSystem_GetAssetName(int32_t index);
void ParticleSystem_ListAssetIds(std::vector<int32_t>& ids);
