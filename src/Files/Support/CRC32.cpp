// CRC-32 lookup table and the byte-wise CRC loop.
#include "Files/Support/CRC32.h"

#include <array>

namespace {

// Runs bytes through a CRC register with one table lookup each. The public functions settle the
// byte range and the starting register, then hand both to CrcUpdate, which keeps no state between
// calls. Since the register is returned as it stands, any result can be passed to CRC32_Continue.
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;  // the reflected form of 0x04C11DB7
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
constexpr int kCrcTableSize = 256;  // one entry per byte value

constexpr std::array<uint32_t, kCrcTableSize> MakeCrcTable()
{
    std::array<uint32_t, kCrcTableSize> table{};
    for (uint32_t i = 0; i < kCrcTableSize; ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Eight steps, one per bit from the lowest. Entry 128 shifts down to 1 in seven steps,
            // and the eighth makes it the polynomial itself.
            entry = (entry & 1u) ? (entry >> 1) ^ kCrcPolynomial : entry >> 1;
        }
        table[i] = entry;
    }
    return table;
}

constexpr std::array<uint32_t, kCrcTableSize> kCrcTable = MakeCrcTable();

uint32_t CrcUpdate(uint32_t crc, const unsigned char* bytes, const unsigned char* end)
{
    for (; bytes != end; ++bytes) {
        crc = kCrcTable[(crc ^ *bytes) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

}  // namespace

void CRC32_InitTable()
{
}

uint32_t CRC32_Buffer(const void* data, int length)
{
    if (data == nullptr || length < 1) {
        return kCrcStart;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return CrcUpdate(kCrcStart, bytes, bytes + length);
}

uint32_t CRC32_Continue(uint32_t crc, const void* data, int length)
{
    // An empty piece leaves the register unchanged, so it does not disturb a chain of calls.
    if (data == nullptr || length < 1) {
        return crc;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return CrcUpdate(crc, bytes, bytes + length);
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr) {
        return kCrcStart;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = bytes;
    while (*end != 0) {
        ++end;
    }
    return CrcUpdate(kCrcStart, bytes, end);
}
