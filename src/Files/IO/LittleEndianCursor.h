// LittleEndianCursor: walks a byte record field by field, writing or reading little-endian values.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Moves fixed-width integers and raw byte runs between memory and a record, Put calls through out
// and Get calls through in. Both directions advance the one position, so fields must be read in
// the order and widths they were written. No call checks a length: the caller provides a record
// with room for every field.
struct LittleEndianCursor {
    uint8_t* out;
    const uint8_t* in;
    int position;

    void PutI32(int32_t value)
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        // On a little-endian machine the bytes already lie in record order; otherwise the loop
        // emits the lowest first, so 0x01020304 becomes 04 03 02 01.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + position, &bits, sizeof bits);
            position += 4;
            return;
        }
        for (int shift = 0; shift < 32; shift += 8) {
            out[position++] = static_cast<uint8_t>(bits >> shift);
        }
    }
    void PutU32(uint32_t value) { PutI32(static_cast<int32_t>(value)); }
    void PutBytes(const uint8_t* bytes, int count)
    {
        std::memcpy(out + position, bytes, static_cast<size_t>(count));
        position += count;
    }
    uint32_t GetU32()
    {
        uint32_t bits = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&bits, in + position, sizeof bits);
            position += 4;
            return bits;
        }
        for (int shift = 0; shift < 32; shift += 8) {
            bits |= static_cast<uint32_t>(in[position++]) << shift;
        }
        return bits;
    }
    int32_t GetI32() { return static_cast<int32_t>(GetU32()); }
    void GetBytes(uint8_t* bytes, int count)
    {
        std::memcpy(bytes, in + position, static_cast<size_t>(count));
        position += count;
    }
};
