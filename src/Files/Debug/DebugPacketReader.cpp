// DebugPacketReader: bounds-checked reads of request fields, and the exhausted values past the end.
#include "Files/Debug/DebugPacketReader.h"

#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// What a read past the end of a buffer gives, in a field's type.
constexpr auto kExhaustedInteger = static_cast<int64_t>(BUFFER_READ_FAILED_VALUE);
constexpr const char* kExhaustedText = "";

}  // namespace

bool DebugPacketReader::Take(uint32_t count, const uint8_t** bytes)
{
    if (m_failed || count > m_size - m_position) {
        m_failed = true;
        *bytes = nullptr;
        return false;
    }
    *bytes = m_data + m_position;
    m_position += count;
    return true;
}

template <class T>
bool DebugPacketReader::ReadNumber(T* value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(sizeof(T), &bytes)) {
        // Integers take the number's bits as a 64-bit integer would (u32 0xFFFFFFFD for -3).
        *value = static_cast<T>(kExhaustedInteger);
        return false;
    }
    std::memcpy(value, bytes, sizeof(T));
    return true;
}

bool DebugPacketReader::ReadU32(uint32_t* value)
{
    return ReadNumber(value);
}

bool DebugPacketReader::ReadS32(int32_t* value)
{
    return ReadNumber(value);
}

bool DebugPacketReader::ReadU64(uint64_t* value)
{
    return ReadNumber(value);
}

bool DebugPacketReader::ReadF64(double* value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(sizeof(double), &bytes)) {
        *value = BUFFER_READ_FAILED_VALUE;
        return false;
    }
    std::memcpy(value, bytes, sizeof(double));
    return true;
}

bool DebugPacketReader::ReadCount(uint32_t* count)
{
    int32_t value = 0;
    const bool read = ReadS32(&value);
    *count = static_cast<uint32_t>(std::max(value, 0));
    return read;
}

bool DebugPacketReader::ReadBytes(uint32_t count, const uint8_t** bytes)
{
    return Take(count, bytes);
}

bool DebugPacketReader::ReadText(const char** text)
{
    *text = kExhaustedText;
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadU32(&length) || length == 0 || !Take(length, &bytes) || bytes[length - 1] != 0) {
        m_failed = true;
        return false;
    }
    *text = reinterpret_cast<const char*>(bytes);
    return true;
}
