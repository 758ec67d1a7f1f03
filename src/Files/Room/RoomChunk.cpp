// Rooms chunk (ROOM): the loader keeps the payload until the loader that reads it is built.
#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_roomChunk{};

}  // namespace

bool Room_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_roomChunk = KeptChunk{payload, length};
    return true;
}

void Room_Init()
{
    s_roomChunk = KeptChunk{};
}
