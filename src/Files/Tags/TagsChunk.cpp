// The TAGS chunk loader: a chunk of another version leaves the game without tags and loading goes on.
#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/DataReader.h"
#include "Files/Tags/TagManager.h"

bool TAGS_Load(const uint8_t* payload, uint32_t length, const uint8_t* image)
{
    DataReader chunk("TAGS", payload, length);
    const bool otherVersion = length >= sizeof(uint32_t) && chunk.U32(0, "the version") != kTagsVersion;
    return TagManager_Load(payload, length, image) || otherVersion;
}
