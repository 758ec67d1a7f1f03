// BufferFields: typed fields of a record stream in a buffer, written in turn and read back with one failure flag.
#pragma once

#include <cstdint>

class IBuffer;
struct RValue;

// Each writer writes one value of its type at the buffer's position.
void BufferField_WriteS16(IBuffer* buffer, int32_t value);
void BufferField_WriteS32(IBuffer* buffer, int32_t value);
void BufferField_WriteU32(IBuffer* buffer, uint32_t value);
void BufferField_WriteF32(IBuffer* buffer, float value);
void BufferField_WriteF64(IBuffer* buffer, double value);
// A zero-terminated text; null writes the one-character text 0x04 (the buffer's missing text).
void BufferField_WriteText(IBuffer* buffer, const char* text);

// Reads fields in turn; after the first failure every read gives 0 (or null) and ok stays false, so a
// record is read whole and checked once at its end.
class BufferFieldReader {
public:
    explicit BufferFieldReader(IBuffer* buffer) : m_buffer(buffer) {}

    int32_t S16();
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    // An s32 flag: anything but 0 is true.
    bool Flag() { return S32() != 0; }
    // A heap copy of a text (free with MEMORY_FREE), or null after a failure.
    char* Text();
    // A count of records of at least minBytes each: negative counts, and counts the bytes left
    // cannot hold, fail.
    int32_t Count(uint32_t minBytes);
    // Marks the read as failed (a value the caller found out of range).
    void Fail() { ok = false; }

    bool ok = true;

private:
    // The value read, or the number 0 once a read failed (numbers only: no value to free).
    RValue Read(int type);

    IBuffer* m_buffer;
};
