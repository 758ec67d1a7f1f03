// DebugPacketReader: reading the fields of a debugger request, every read checked against the bytes that are there.
#pragma once

#include <cstdint>

// Reads little-endian fields in order from a block it does not own. A read that would pass the end
// fails, leaves its output untouched and makes every later read fail too, so a caller may read a
// whole record and test Failed() once.
class DebugPacketReader {
public:
    DebugPacketReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}

    bool ReadU32(uint32_t* value);
    bool ReadS32(int32_t* value);
    bool ReadU64(uint64_t* value);
    // count bytes in place (no copy).
    bool ReadBytes(uint32_t count, const uint8_t** bytes);
    // A text as the debugger writes it: u32 length counting the terminating zero, then the bytes,
    // the last of which must be the zero. The text stays in the block.
    bool ReadText(const char** text);

    bool Failed() const { return m_failed; }
    uint32_t Position() const { return m_position; }
    uint32_t Remaining() const { return m_size - m_position; }

private:
    bool Take(uint32_t count, const uint8_t** bytes);

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
    bool m_failed = false;
};
