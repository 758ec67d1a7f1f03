// Paths chunk (PATH): the loader keeps the payload until the loader that reads it is built.
#include "Files/Path/PathChunk.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_pathChunk{};

}  // namespace

bool Path_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_pathChunk = KeptChunk{payload, length};
    return true;
}
