// Graphics chunks (FEDS): the loader keeps the payload until the loader that reads it is built.
#include "Files/Graphics/GraphicsChunks.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_filtereffectChunk{};

}  // namespace

bool FilterEffect_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_filtereffectChunk = KeptChunk{payload, length};
    return true;
}
