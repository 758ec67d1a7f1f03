// BufferFields: typed field writers and the failure-latching field reader over IBuffer.
#include "Files/Buffer/BufferFields.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Taking the RValue by value gives Write an address to work on, since the typed writers pass in
// temporaries.
void WriteValue(IBuffer* buffer, int type, RValue value)
{
    buffer->Write(type, &value);
}

}  // namespace

void BufferField_WriteS16(IBuffer* buffer, int32_t value)
{
    WriteValue(buffer, BUFFER_TYPE_S16, RValue_MakeInt32(value));
}

void BufferField_WriteS32(IBuffer* buffer, int32_t value)
{
    WriteValue(buffer, BUFFER_TYPE_S32, RValue_MakeInt32(value));
}

void BufferField_WriteU32(IBuffer* buffer, uint32_t value)
{
    // The value goes through 64 bits because an int32 cannot hold the upper half of the range:
    // 4294967295 would turn into -1.
    WriteValue(buffer, BUFFER_TYPE_U32, RValue_MakeInt64(value));
}

void BufferField_WriteF32(IBuffer* buffer, float value)
{
    WriteValue(buffer, BUFFER_TYPE_F32, RValue_MakeReal(value));
}

void BufferField_WriteF64(IBuffer* buffer, double value)
{
    WriteValue(buffer, BUFFER_TYPE_F64, RValue_MakeReal(value));
}

void BufferField_WriteText(IBuffer* buffer, const char* text)
{
    buffer->WriteString(text);
}

// Once ok is false the buffer is no longer touched, so its position stays where the first failure
// left it. A failing read drops whatever it put in v and returns the number 0.0.
RValue BufferFieldReader::Read(int type)
{
    RValue v = RValue_MakeReal(0.0);
    if (ok) {
        ok = m_buffer->Read(type, &v) == BUFFER_OK;
    }
    return ok ? v : RValue_MakeReal(0.0);
}

int32_t BufferFieldReader::S16()
{
    const RValue v = Read(BUFFER_TYPE_S16);
    return static_cast<int32_t>(RValue_ToInt64(&v));
}

int32_t BufferFieldReader::S32()
{
    const RValue v = Read(BUFFER_TYPE_S32);
    return static_cast<int32_t>(RValue_ToInt64(&v));
}

uint32_t BufferFieldReader::U32()
{
    const RValue v = Read(BUFFER_TYPE_U32);
    return static_cast<uint32_t>(RValue_ToInt64(&v));
}

float BufferFieldReader::F32()
{
    const RValue v = Read(BUFFER_TYPE_F32);
    return static_cast<float>(RValue_ToReal(&v));
}

double BufferFieldReader::F64()
{
    const RValue v = Read(BUFFER_TYPE_F64);
    return RValue_ToReal(&v);
}

char* BufferFieldReader::Text()
{
    // A text must end inside the buffer: a missing terminator means the record was cut.
    const IBuffer& b = *m_buffer;
    // The order matters: position is known to be below size before the subtraction, and memchr
    // looks only at the bytes left.
    ok = ok && b.data != nullptr && b.position < b.size &&
         std::memchr(b.data + b.position, 0, b.size - b.position) != nullptr;
    if (!ok) {
        return nullptr;
    }
    char* text = m_buffer->ReadString();
    ok = text != nullptr;
    return text;
}

int32_t BufferFieldReader::Count(uint32_t minBytes)
{
    const int32_t count = S32();
    // Dividing avoids an overflowing product: with 20 bytes left and minBytes 8, 20 / 8 = 2, so a
    // count of 3 fails. A minBytes of 0 skips the size test and the division.
    if (count < 0 || (minBytes > 0 && static_cast<uint64_t>(count) > m_buffer->BytesLeft() / minBytes)) {
        ok = false;
        return 0;
    }
    return count;
}
