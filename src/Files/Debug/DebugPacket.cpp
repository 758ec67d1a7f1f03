// Writing debugger packets into buffers.
#include "Files/Debug/DebugPacket.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"

#include <cstring>

namespace {

// Numbers travel through a script value: integers as int64 values keep all 64 bits.
int WriteInteger(IBuffer* buffer, int type, int64_t value)
{
    RValue number = RValue_MakeInt64(value);
    return buffer->Write(type, &number);
}

int WriteReal(IBuffer* buffer, int type, double value)
{
    RValue number = RValue_MakeReal(value);
    return buffer->Write(type, &number);
}

}  // namespace

int Debug_WriteU16(IBuffer* buffer, uint16_t value)
{
    return WriteInteger(buffer, BUFFER_TYPE_U16, value);
}

int Debug_WriteU32(IBuffer* buffer, uint32_t value)
{
    // The u32 widens without a sign: 0xFFFFFFFF travels as 4294967295, not as -1.
    return WriteInteger(buffer, BUFFER_TYPE_U32, value);
}

int Debug_WriteS32(IBuffer* buffer, int32_t value)
{
    return WriteInteger(buffer, BUFFER_TYPE_S32, value);
}

int Debug_WriteF32(IBuffer* buffer, float value)
{
    return WriteReal(buffer, BUFFER_TYPE_F32, value);
}

int Debug_WriteF64(IBuffer* buffer, double value)
{
    return WriteReal(buffer, BUFFER_TYPE_F64, value);
}

int Debug_WriteU64(IBuffer* buffer, uint64_t value)
{
    // Values from 2^63 up turn negative in the int64 but keep their bit pattern:
    // 0xFFFFFFFFFFFFFFFF travels as -1.
    return WriteInteger(buffer, BUFFER_TYPE_U64, static_cast<int64_t>(value));
}

int Debug_WriteString(IBuffer* buffer, const char* text)
{
    if (text == nullptr) {
        text = "<null>";
    }
    // The count includes the terminating zero: "abc" gives 4, and with the u32 in front the text
    // takes 8 bytes.
    const size_t length = std::strlen(text) + 1;
    // Tested before the first write, so a text that is too long leaves no length behind without
    // its bytes.
    if (length > BUFFER_MAX_SIZE) {
        return BUFFER_ERROR;
    }
    // If the length cannot be written, its error goes back at once and the bytes are not tried.
    const int result = Debug_WriteU32(buffer, static_cast<uint32_t>(length));
    if (result != BUFFER_OK) {
        return result;
    }
    // The terminating zero is part of the bytes written.
    return buffer->WriteArray(BUFFER_TYPE_U8, reinterpret_cast<const uint8_t*>(text), static_cast<int>(length));
}

uint32_t Debug_Position(const IBuffer* buffer)
{
    return buffer->position;
}

void Debug_PatchU32(IBuffer* buffer, uint32_t position, uint32_t value)
{
    // The patch goes to the given place, so entries already written behind the placeholder stay as
    // they are.
    RValue number = RValue_MakeInt64(value);
    buffer->Poke(static_cast<int>(position), BUFFER_TYPE_U32, &number);
}
