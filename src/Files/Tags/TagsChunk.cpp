// Asset tags chunk (TAGS): the loader keeps the payload until the loader that reads it is built.
#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_tagmanagerChunk{};

}  // namespace

bool TagManager_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_tagmanagerChunk = KeptChunk{payload, length};
    return true;
}
