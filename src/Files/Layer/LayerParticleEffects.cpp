// LayerParticleEffects: the shared effect systems made on first use and kept across rooms, and the effect system a layer keeps for itself.
#include "Files/Layer/LayerParticleEffects.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Particle/ParticleEffects.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Run/RunInstances.h"

namespace {

// A shared system's id with the system tables' generation it was made in: after the tables were
// reset the id names nothing of ours, even when a new system took it.
struct SharedSystem {
    int32_t id = -1;
    int32_t generation = 0;
    int32_t depth;
};

SharedSystem g_Below{-1, 0, EFFECT_BELOW_DEPTH};
SharedSystem g_Above{-1, 0, EFFECT_ABOVE_DEPTH};

bool Exists(const SharedSystem& shared)
{
    return shared.id != -1 && shared.generation == ParticleSystemTable_Generation() && ParticleSystem_Exists(shared.id);
}

void Make(SharedSystem& shared)
{
    if (Exists(shared)) {
        return;
    }
    shared.id = ParticleSystem_CreateOnLayer(-1, true, -1);
    shared.generation = ParticleSystemTable_Generation();
    ParticleSystem_SetDepth(shared.id, static_cast<float>(shared.depth));
}

// The layer's effect system when it still is one: a system of a layer ends with its room, and a later
// system may take the id, so in the running room it must still be on the layer.
bool OwnSystemExists(const CLayer* layer)
{
    const int32_t id = layer->effectSystemId;
    if (!ParticleSystem_Exists(id)) {
        return false;
    }
    const bool inRunningRoom = Layer_FindByID(Run_CurrentRoom, layer->id) == layer;
    return !inRunningRoom || ParticleSystem_GetLayer(id) == layer->id;
}

}  // namespace

void Effect_Init()
{
    Make(g_Below);
    Make(g_Above);
    if (!EffectTypes_Exist()) {
        EffectTypes_Create();
    }
}

void Effect_Fire(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    Effect_Init();
    Effect_Emit(system, kind, x, y, size, colour);
}

int32_t Effect_SharedSystem(bool above)
{
    const SharedSystem& shared = above ? g_Above : g_Below;
    return Exists(shared) ? shared.id : -1;
}

void Effect_FireShared(bool above, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    Effect_Init();
    Effect_Emit(Effect_SharedSystem(above), kind, x, y, size, colour);
}

void Effect_Clear()
{
    for (const SharedSystem* shared : {&g_Below, &g_Above}) {
        if (Exists(*shared)) {
            ParticleSystem_ClearParticles(shared->id);
        }
    }
}

void Effect_FireOnLayer(CLayer* layer, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    if (!OwnSystemExists(layer)) {
        layer->effectSystemId = ParticleSystem_CreateOnLayer(layer->id, false, -1);
    }
    Effect_Fire(layer->effectSystemId, kind, x, y, size, colour);
}

void Effect_FireAtDepth(CRoom* room, int32_t depth, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    if (room == nullptr) {
        return;
    }
    CLayer* layer = Layer_FindDynamicAtDepth(room, depth, true);
    if (layer == nullptr) {
        layer = Layer_CreateDynamic(room, depth);
    }
    Effect_FireOnLayer(layer, kind, x, y, size, colour);
}
