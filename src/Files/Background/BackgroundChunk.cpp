// Backgrounds chunk (BGND): the loader keeps the payload until the loader that reads it is built.
#include "Files/Background/BackgroundChunk.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_backgroundChunk{};

}  // namespace

bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_backgroundChunk = KeptChunk{payload, length};
    return true;
}
