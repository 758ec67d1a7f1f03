// Timelines chunk (TMLN): the loader keeps the payload until the loader that reads it is built.
#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_timelineChunk{};

}  // namespace

bool TimeLine_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_timelineChunk = KeptChunk{payload, length};
    return true;
}

void TimeLine_Init()
{
    s_timelineChunk = KeptChunk{};
}
