// ParticleAssets: the emitter-asset and particle-system-asset lists; entries never move, so indexes stay valid.
#include "Files/Particle/ParticleAssets.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

struct AssetLists {
    std::vector<CParticleEmitter*> emitters;
    std::vector<CParticleSystemAsset*> systems;
};

AssetLists g_Assets;

template <class Record>
Record* At(const std::vector<Record*>& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

int32_t ParticleEmitterAsset_Add(CParticleEmitter* emitter)
{
    g_Assets.emitters.push_back(emitter);
    return static_cast<int32_t>(g_Assets.emitters.size() - 1);
}

const CParticleEmitter* ParticleEmitterAsset_Get(int32_t index)
{
    return At(g_Assets.emitters, index);
}

int32_t ParticleSystemAsset_Add(CParticleSystemAsset* asset)
{
    const auto index = static_cast<int32_t>(g_Assets.systems.size());
    if (asset != nullptr) {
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

void ParticleAssets_Clear()
{
    for (CParticleEmitter* emitter : g_Assets.emitters) {
        if (emitter != nullptr) {
            MEMORY_FREE(emitter->name);
            delete emitter;
        }
    }
    for (CParticleSystemAsset* asset : g_Assets.systems) {
        if (asset != nullptr) {
            MEMORY_FREE(asset->name);
            delete asset;
        }
    }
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
            ids.push_back(asset->index);
        }
    }
}
