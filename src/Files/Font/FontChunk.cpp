// Fonts chunk (FONT): the loader keeps the payload until the loader that reads it is built.
#include "Files/Font/FontChunk.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_fontChunk{};

}  // namespace

bool Font_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_fontChunk = KeptChunk{payload, length};
    return true;
}
