// Object definitions chunk (OBJT) in the chunk table's form: the header's byte-code version picks the record layout.
#include "Files/Object/CObject.h"
#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/GameHeader.h"

bool Object_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    return Object_LoadChunk(payload, length, GameHeader_Get().version);
}
