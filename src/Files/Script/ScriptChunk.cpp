// Scripts chunk (SCPT): the loader keeps the payload until the loader that reads it is built.
#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_scriptChunk{};

}  // namespace

bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_scriptChunk = KeptChunk{payload, length};
    return true;
}

void Script_Init()
{
    s_scriptChunk = KeptChunk{};
}
