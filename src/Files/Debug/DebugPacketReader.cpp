// DebugPacketReader: bounds-checked reads of request fields.
#include "Files/Debug/DebugPacketReader.h"

#include <cstring>

bool DebugPacketReader::Take(uint32_t count, const uint8_t** bytes)
{
    if (m_failed || count > m_size - m_position) {
        m_failed = true;
        return false;
    }
    *bytes = m_data + m_position;
    m_position += count;
    return true;
}

bool DebugPacketReader::ReadU32(uint32_t* value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(sizeof(uint32_t), &bytes)) {
        return false;
    }
    std::memcpy(value, bytes, sizeof(uint32_t));
    return true;
}

bool DebugPacketReader::ReadS32(int32_t* value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(sizeof(int32_t), &bytes)) {
        return false;
    }
    std::memcpy(value, bytes, sizeof(int32_t));
    return true;
}

bool DebugPacketReader::ReadU64(uint64_t* value)
{
    const uint8_t* bytes = nullptr;
    if (!Take(sizeof(uint64_t), &bytes)) {
        return false;
    }
    std::memcpy(value, bytes, sizeof(uint64_t));
    return true;
}

bool DebugPacketReader::ReadBytes(uint32_t count, const uint8_t** bytes)
{
    return Take(count, bytes);
}

bool DebugPacketReader::ReadText(const char** text)
{
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadU32(&length) || length == 0 || !Take(length, &bytes)) {
        m_failed = true;
        return false;
    }
    if (bytes[length - 1] != 0) {
        m_failed = true;
        return false;
    }
    *text = reinterpret_cast<const char*>(bytes);
    return true;
}
