// Particle chunks (PSEM, PSYS): the loader keeps the payload until the loader that reads it is built.
#include "Files/Particle/ParticleChunks.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_particleemitterChunk{};
KeptChunk s_particlesystemChunk{};

}  // namespace

bool ParticleEmitter_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_particleemitterChunk = KeptChunk{payload, length};
    return true;
}

bool ParticleSystem_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_particlesystemChunk = KeptChunk{payload, length};
    return true;
}
