// ValueStream: the typed field stream the script core writes values to and reads them from (the byte buffer is one).
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

// Field types: how a field is laid out in the stream (the numbers scripts pass to the buffer built-ins).
enum BufferDataType : int32_t {
    BUFFER_TYPE_U8 = 1,
    BUFFER_TYPE_S8 = 2,
    BUFFER_TYPE_U16 = 3,
    BUFFER_TYPE_S16 = 4,
    BUFFER_TYPE_U32 = 5,
    BUFFER_TYPE_S32 = 6,
    BUFFER_TYPE_F16 = 7,
    BUFFER_TYPE_F32 = 8,
    BUFFER_TYPE_F64 = 9,
    BUFFER_TYPE_BOOL = 10,
    BUFFER_TYPE_STRING = 11,  // text and a terminating zero
    BUFFER_TYPE_U64 = 12,
    BUFFER_TYPE_TEXT = 13,  // text without a terminator
};

// The core declares what it needs of a stream and the subsystem that owns the bytes implements it, so
// saved values and records never depend on where their bytes live.
class ValueStream {
public:
    // Writes a number value (real, bool, int32 or int64) converted to the type as the next field;
    // false when the stream refused it.
    virtual bool WriteNumber(int32_t type, RValue number) = 0;
    // Writes the text as the next string field; false when the stream refused it.
    virtual bool WriteText(const char* text) = 0;
    // Reads the next field of the type into result; false when it does not lie whole in the stream
    // (a string result is then still the caller's to release).
    virtual bool ReadField(int32_t type, RValue* result) = 0;
    // The next field read as a u32, without moving; false when no such field fits.
    virtual bool PeekWord(uint32_t* word) = 0;
    // Bytes left to read: bounds the counts a record claims before anything is made for them.
    virtual uint32_t BytesLeft() const = 0;

protected:
    ValueStream() = default;
    ~ValueStream() = default;
    ValueStream(const ValueStream&) = default;
    ValueStream& operator=(const ValueStream&) = default;
};
