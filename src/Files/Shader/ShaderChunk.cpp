// Shaders chunk (SHDR): the loader keeps the payload until the loader that reads it is built.
#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_shaderChunk{};

}  // namespace

bool Shader_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_shaderChunk = KeptChunk{payload, length};
    return true;
}
