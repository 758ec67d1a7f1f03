// Buffer_Fast: one-byte writes, reads, peeks and pokes.
#include "Files/Buffer/Buffer_Fast.h"

// Moves single bytes between numbers and the buffer's memory: Write and Read work at the shared
// position and advance it by one, while Peek and Poke take an offset and leave position alone.
Buffer_Fast::~Buffer_Fast() = default;

int Buffer_Fast::Write(int type, RValue* value)
{
    if (type != BUFFER_TYPE_U8) {
        return BUFFER_TYPE_REFUSED;
    }
    if (position >= size) {
        return BUFFER_NO_ROOM;
    }
    RaiseUsed(static_cast<uint64_t>(position) + 1);
    // The cast keeps the low eight bits: 256 is stored as 0 and -1 as 255.
    data[position++] = static_cast<uint8_t>(KVGetInt32(value, 0));
    return BUFFER_OK;
}

int Buffer_Fast::Read(int type, RValue* result)
{
    RValue_SetReal(result, 0.0);
    if (type != BUFFER_TYPE_U8) {
        return BUFFER_TYPE_REFUSED;
    }
    if (position >= size) {
        return BUFFER_NO_ROOM;
    }
    RValue_SetReal(result, data[position++]);
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int offset, int type, RValue* result)
{
    RValue_SetReal(result, 0.0);
    // The sign is tested before the cast, because -1 as a uint32_t is 4294967295 and says nothing
    // useful about the offset.
    if (type == BUFFER_TYPE_U8 && offset >= 0 && static_cast<uint32_t>(offset) < size) {
        RValue_SetReal(result, data[offset]);
    }
}

void Buffer_Fast::Poke(int offset, int type, RValue* value)
{
    if (type == BUFFER_TYPE_U8 && offset >= 0 && static_cast<uint32_t>(offset) < size) {
        RaiseUsed(static_cast<uint64_t>(offset) + 1);
        data[offset] = static_cast<uint8_t>(KVGetInt32(value, 0));
    }
}
