// Graphics chunks (FEDS, TGIN): the loader keeps the payload until the loader that reads it is built.
#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_filtereffectChunk{};
KeptChunk s_texturegroupChunk{};

}  // namespace

bool FilterEffect_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_filtereffectChunk = KeptChunk{payload, length};
    return true;
}

bool TextureGroup_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_texturegroupChunk = KeptChunk{payload, length};
    return true;
}
