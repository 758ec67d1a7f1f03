// Sprites chunk (SPRT): the loader keeps the payload until the loader that reads it is built.
#include "Files/Sprite/SpriteChunk.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_spriteChunk{};

}  // namespace

bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_spriteChunk = KeptChunk{payload, length};
    return true;
}
