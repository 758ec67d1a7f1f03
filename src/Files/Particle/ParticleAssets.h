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
// Appends an emitter asset whose particle type was made for it (one read from the data file): the
// type is destroyed when the entry is freed. Its index.
int32_t ParticleEmitterAsset_AddOwningType(CParticleEmitter* emitter);
// Takes the record into the first empty entry of the emitter-asset list, or appends it; its index.
int32_t ParticleEmitterAsset_Place(CParticleEmitter* emitter);
// The emitter asset of an index; null out of range or for an empty entry.
const CParticleEmitter* ParticleEmitterAsset_Get(int32_t index);
// Entries of the emitter-asset list, empty ones included.
int32_t ParticleEmitterAsset_Count();
// Frees the record, its name and the type it owns, and empties its entry (nothing for an empty or
// missing entry).
void ParticleEmitterAsset_Free(int32_t index);
// Frees and drops every entry from first on, with the types they own (a loader undoing a chunk it
// could not read).
void ParticleEmitterAsset_Truncate(int32_t first);

// Appends an asset (null: an empty entry) and takes the record, whose index it sets; its index.
// Entries are never reused: a freed asset's index names nothing from then on.
int32_t ParticleSystemAsset_Add(CParticleSystemAsset* asset);
bool ParticleSystemAsset_Exists(int32_t index);
// The asset of an index; null out of range or for an empty entry.
const CParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
CParticleSystemAsset* ParticleSystemAsset_GetMutable(int32_t index);
// Entries of the asset list, empty ones included.
int32_t ParticleSystemAsset_Count();
// Empties the asset's entry, frees the emitter assets it owns (emptying their entries), destroys the
// particle types it owns (emptying their slots), then its name and record. Nothing for an index that
// names no asset.
void ParticleSystemAsset_Free(int32_t index);
// Frees and drops every entry from first on without touching what the assets own (a loader undoing
// a chunk it could not read: loaded assets own nothing).
void ParticleSystemAsset_Truncate(int32_t first);

// Frees every asset and emitter asset with the emitter assets and particle types they own, and
// empties both lists (types that scripts made stay).
void ParticleAssets_Clear();

// The assets as the asset lookups see them, by each asset's own index field.
bool ParticleSystem_AssetExists(int32_t asset);
// The index of the first asset with the name, -1 for none.
int32_t ParticleSystem_FindAsset(const char* name);
// The name of the asset, null for none.
const char* ParticleSystem_GetAssetName(int32_t index);
void ParticleSystem_ListAssetIds(std::vector<int32_t>& ids);
