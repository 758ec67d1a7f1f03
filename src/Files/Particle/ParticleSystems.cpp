// ParticleSystems: until the particle subsystem is built no system instance or asset exists.
#include "Files/Particle/ParticleSystems.h"

void* ParticleSystem_Get(int32_t /*id*/)
{
    return nullptr;
}

int32_t ParticleSystem_GetSourceAsset(int32_t /*id*/)
{
    return -1;
}

bool ParticleSystem_CreateFromAsset(int32_t /*asset*/, int32_t /*layerId*/, void* /*element*/, int32_t /*id*/)
{
    return false;
}

bool ParticleSystem_AssetExists(int32_t /*asset*/)
{
    return false;
}

int32_t ParticleSystem_FindAsset(const char* /*name*/)
{
    return -1;
}

const char* ParticleSystem_GetAssetName(int32_t /*index*/)
{
    return nullptr;
}

void ParticleSystem_ListAssetIds(std::vector<int32_t>& /*ids*/)
{
}

bool ParticleSystem_GetLayerDraw(int32_t /*id*/, Matrix4* /*matrix*/)
{
    return false;
}

void ParticleSystem_Draw(int32_t /*id*/, uint32_t /*colour*/, float /*alpha*/)
{
}

int32_t ParticleSystem_CreateDetached(int32_t /*asset*/)
{
    return -1;
}

void ParticleSystem_Destroy(int32_t /*id*/) {}

void ParticleSystem_SetAutomaticDraw(int32_t /*id*/, bool /*automatic*/) {}

void ParticleSystem_SetAutomaticUpdate(int32_t /*id*/, bool /*automatic*/) {}

void ParticleSystem_SetMatrix(int32_t /*id*/, const Matrix4& /*matrix*/) {}

int32_t ParticleSystem_EmitterCount(int32_t /*id*/)
{
    return 0;
}

void ParticleEmitter_ResetDelay(int32_t /*id*/, int32_t /*emitter*/) {}

bool ParticleEmitter_BurstsOnce(int32_t /*id*/, int32_t /*emitter*/, int32_t* count)
{
    *count = 0;
    return false;
}

void ParticleSystem_EmitterBurst(int32_t /*id*/, int32_t /*emitter*/, int32_t /*count*/) {}

void ParticleSystem_Update(int32_t /*id*/) {}
