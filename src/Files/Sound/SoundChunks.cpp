// Sound chunks (SOND, AGRP, AUDO): the loader keeps the payload until the loader that reads it is built.
#include "Files/Sound/SoundChunks.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_soundChunk{};
KeptChunk s_audiogroupChunk{};
KeptChunk s_audiodataChunk{};

}  // namespace

bool Sound_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_soundChunk = KeptChunk{payload, length};
    return true;
}

bool AudioGroup_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_audiogroupChunk = KeptChunk{payload, length};
    return true;
}

bool AudioData_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_audiodataChunk = KeptChunk{payload, length};
    return true;
}
