// DebugPacketReader: reading the fields of a debugger request, every read checked against the bytes that are there.
#pragma once

#include <cstdint>

// Reads little-endian fields in order from a block it does not own. A field the request does not
// hold whole reads as an exhausted buffer's value (the number -3 in the field's type, a text as the
// empty text, bytes as none), the read fails, and the request counts as exhausted from then on:
// every later read fails the same way. A caller may read a whole record and test Failed() once, or
// build its answer from the values read either way.
class DebugPacketReader {
public:
    DebugPacketReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}

    bool ReadU32(uint32_t* value);
    bool ReadS32(int32_t* value);
    bool ReadU64(uint64_t* value);
    bool ReadF64(double* value);
    // A signed count as the debugger sends it: a negative one (the exhausted value too) counts none.
    bool ReadCount(uint32_t* count);
    // count bytes in place (no copy); null when the request does not hold them.
    bool ReadBytes(uint32_t count, const uint8_t** bytes);
    // A text as the debugger writes it: u32 length counting the terminating zero, then the bytes,
    // the last of which must be the zero. The text stays in the block.
    bool ReadText(const char** text);

    bool Failed() const { return m_failed; }
    // Whether no field can be read any more: one ran past the end, or the end is reached.
    bool Exhausted() const { return m_failed || m_position == m_size; }
    uint32_t Position() const { return m_position; }
    uint32_t Remaining() const { return m_size - m_position; }

private:
    bool Take(uint32_t count, const uint8_t** bytes);
    template <class T>
    bool ReadNumber(T* value);

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
    bool m_failed = false;
};
