// UI layers chunk (UILR): the loader keeps the payload until the loader that reads it is built.
#include "Files/Layer/UILayerChunk.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_uilayerChunk{};

}  // namespace

bool UILayer_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_uilayerChunk = KeptChunk{payload, length};
    return true;
}
