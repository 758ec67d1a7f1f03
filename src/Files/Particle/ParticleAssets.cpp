// ParticleAssets: the emitter-asset and particle-system-asset lists; entries never move, so indexes stay valid.
#include "Files/Particle/ParticleAssets.h"

#include "Files/Particle/ParticleTypes.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Owns the emitter and system assets in two lists where a position is the handle, so freeing an
// asset leaves a null entry instead of closing the gap. Emitter entries have a parallel ownership
// flag that decides whether the particle type dies with the record. A system asset refers to
// emitters by index and, when freed alone, also releases the emitters and types it lists as its
// own. Only truncating or clearing shortens the lists.
struct AssetLists {
    std::vector<CParticleEmitter*> emitters;
    // Beside each emitter entry: its type was made for it (a loaded one) and goes with it.
    std::vector<bool> emitterOwnsType;
    std::vector<CParticleSystemAsset*> systems;
};

AssetLists g_Assets;

template <class Record>
Record* At(const std::vector<Record*>& list, int32_t index)
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An empty entry and an index out of range both give null.
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

// Frees the entry's record, and the type it owns; the entry is left empty.
void DeleteEmitter(size_t entry)
{
    CParticleEmitter* emitter = g_Assets.emitters[entry];
    // The entry is emptied before anything is freed, so no lookup can reach a record that is being
    // torn down.
    g_Assets.emitters[entry] = nullptr;
    if (emitter == nullptr) {
        return;
    }
    // An emitter asset is a template: it never holds particles.
    SUPPORT_ASSERT(emitter->particles == nullptr && emitter->count == 0);
    if (g_Assets.emitterOwnsType[entry]) {
        ParticleType_Destroy(emitter->type);
    }
    // ParticleEmitterAsset_Place may reuse this entry without touching the flag; left set, it
    // would make the next emitter destroy a type it does not own.
    g_Assets.emitterOwnsType[entry] = false;
    // The name goes back to the memory manager and the record to delete, so whoever fills a record
    // must allocate them the same way.
    MEMORY_FREE(emitter->name);
    delete emitter;
}

void DeleteAsset(CParticleSystemAsset* asset)
{
    if (asset != nullptr) {
        MEMORY_FREE(asset->name);
        delete asset;
    }
}

}  // namespace

int32_t ParticleEmitterAsset_Add(CParticleEmitter* emitter)
{
    g_Assets.emitters.push_back(emitter);
    // Both lists grow together, because DeleteEmitter uses one position for the two.
    g_Assets.emitterOwnsType.push_back(false);
    return static_cast<int32_t>(g_Assets.emitters.size() - 1);
}

int32_t ParticleEmitterAsset_AddOwningType(CParticleEmitter* emitter)
{
    SUPPORT_ASSERT(emitter != nullptr && ParticleType_Exists(emitter->type));
    const int32_t index = ParticleEmitterAsset_Add(emitter);
    // Add has just appended, so the last flag belongs to this emitter. Going through
    // ParticleEmitterAsset_Place would break that, as it may fill an earlier entry.
    g_Assets.emitterOwnsType.back() = true;
    return index;
}

int32_t ParticleEmitterAsset_Place(CParticleEmitter* emitter)
{
    SUPPORT_ASSERT(emitter != nullptr);
    // The lowest empty entry wins: with entries 1 and 3 empty, the result is 1. Its ownership flag
    // is already false, so the type stays with the caller.
    for (size_t k = 0; k < g_Assets.emitters.size(); ++k) {
        if (g_Assets.emitters[k] == nullptr) {
            g_Assets.emitters[k] = emitter;
            return static_cast<int32_t>(k);
        }
    }
    return ParticleEmitterAsset_Add(emitter);
}

const CParticleEmitter* ParticleEmitterAsset_Get(int32_t index)
{
    return At(g_Assets.emitters, index);
}

int32_t ParticleEmitterAsset_Count()
{
    return static_cast<int32_t>(g_Assets.emitters.size());
}

void ParticleEmitterAsset_Free(int32_t index)
{
    if (At(g_Assets.emitters, index) != nullptr) {
        DeleteEmitter(static_cast<size_t>(index));
    }
}

void ParticleEmitterAsset_Truncate(int32_t first)
{
    // Works from the back so that the remaining indexes keep their meaning: with 5 entries and
    // first 3, entry 4 goes, then 3. first must not be negative, or the loop would run on past an
    // empty list.
    while (static_cast<int32_t>(g_Assets.emitters.size()) > first) {
        DeleteEmitter(g_Assets.emitters.size() - 1);
        g_Assets.emitters.pop_back();
        g_Assets.emitterOwnsType.pop_back();
    }
}

int32_t ParticleSystemAsset_Add(CParticleSystemAsset* asset)
{
    const auto index = static_cast<int32_t>(g_Assets.systems.size());
    if (asset != nullptr) {
        // The record carries its own position because name searches and id listings return this
        // field.
        asset->index = index;
    }
    g_Assets.systems.push_back(asset);
    return index;
}

bool ParticleSystemAsset_Exists(int32_t index)
{
    return At(g_Assets.systems, index) != nullptr;
}

const CParticleSystemAsset* ParticleSystemAsset_Get(int32_t index)
{
    return At(g_Assets.systems, index);
}

CParticleSystemAsset* ParticleSystemAsset_GetMutable(int32_t index)
{
    // Callers may change the asset but must leave its index field alone, since freeing asserts
    // that it equals the position.
    return At(g_Assets.systems, index);
}

int32_t ParticleSystemAsset_Count()
{
    return static_cast<int32_t>(g_Assets.systems.size());
}

void ParticleSystemAsset_Free(int32_t index)
{
    CParticleSystemAsset* asset = At(g_Assets.systems, index);
    if (asset == nullptr) {
        return;
    }
    SUPPORT_ASSERT(asset->index == index);
    g_Assets.systems[static_cast<size_t>(index)] = nullptr;
    // Freeing an emitter destroys its type only if the entry is flagged as owning it; types listed
    // by the asset itself are destroyed in the loop after this one.
    for (const int32_t emitter : asset->ownedEmitters) {
        ParticleEmitterAsset_Free(emitter);
    }
    for (const int32_t type : asset->ownedTypes) {
        ParticleType_Destroy(type);
    }
    DeleteAsset(asset);
}

void ParticleSystemAsset_Truncate(int32_t first)
{
    while (static_cast<int32_t>(g_Assets.systems.size()) > first) {
        // Only the name and record go here, so anything the asset owns has to be released
        // beforehand, as ParticleAssets_Clear does.
        DeleteAsset(g_Assets.systems.back());
        g_Assets.systems.pop_back();
    }
}

void ParticleAssets_Clear()
{
    // Each asset as it is freed alone, so that what script-made assets own goes too; then the
    // loaded emitters with their types.
    for (int32_t index = 0; index < ParticleSystemAsset_Count(); ++index) {
        // Freeing empties the entry but keeps the list's length, so the loop still visits each
        // index.
        ParticleSystemAsset_Free(index);
    }
    ParticleSystemAsset_Truncate(0);
    ParticleEmitterAsset_Truncate(0);
    g_Assets = AssetLists{};
}

bool ParticleSystem_AssetExists(int32_t asset)
{
    return ParticleSystemAsset_Exists(asset);
}

int32_t ParticleSystem_FindAsset(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (const CParticleSystemAsset* asset : g_Assets.systems) {
        // The match is exact, including case, and assets without a name are passed over.
        if (asset != nullptr && asset->name != nullptr && std::strcmp(asset->name, name) == 0) {
            return asset->index;
        }
    }
    return -1;
}

const char* ParticleSystem_GetAssetName(int32_t index)
{
    const CParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    return asset != nullptr ? asset->name : nullptr;
}

void ParticleSystem_ListAssetIds(std::vector<int32_t>& ids)
{
    for (const CParticleSystemAsset* asset : g_Assets.systems) {
        if (asset != nullptr) {
            // Ids are appended; what the caller's vector already holds stays.
            ids.push_back(asset->index);
        }
    }
}
