// Environment look-up, file-name directory part, next power of two and the MurmurHash3 string hash.
#include "Files/Support/Support_Various.h"

#include "Files/Support/UTF8.h"
#include "Files/Support/WideText.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Constants of the published MurmurHash3 x86 32-bit algorithm.
constexpr uint32_t kMurmurC1 = 0xCC9E2D51u;
constexpr uint32_t kMurmurC2 = 0x1B873593u;
constexpr uint32_t kMurmurRoundAdd = 0xE6546B64u;
constexpr uint32_t kMurmurMix1 = 0x85EBCA6Bu;
constexpr uint32_t kMurmurMix2 = 0xC2B2AE35u;

// bits must lie in 1 to 31, since a shift by 32 is undefined for a 32-bit value.
uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

uint32_t MurmurScramble(uint32_t k)
{
    k *= kMurmurC1;
    k = RotateLeft(k, 15);
    return k * kMurmurC2;
}

// Returns a terminated copy that the caller owns, or null when the allocation fails.
char* CopyToHeap(const char* text, size_t length)
{
    char* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

}  // namespace

char* Support_GetEnv(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The look-up goes through wide text, so names and values outside the ANSI code page survive.
    std::wstring wideName = WideText_FromUTF8(name);
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (value == nullptr) {
        return nullptr;
    }
    std::string narrow = WideText_ToUTF8(value);
    // The narrow text dies with this function, so the caller gets a heap copy. An unset variable
    // gave null above.
    return CopyToHeap(narrow.c_str(), narrow.size());
}

char* Filename_GetDirectory(const char* name, bool keepSeparator)
{
    const char* separator = name != nullptr ? UTF8_FindLastOf(name, '\\', '/') : nullptr;
    // In "dir/a.txt" the separator is at index 3, so the length is 3, or 4 when the separator is
    // kept.
    ptrdiff_t length = separator != nullptr ? separator - name + (keepSeparator ? 1 : 0) : 0;
    if (length < 1) {
        // The empty result is a heap text as well, so the caller frees it like any other.
        return CopyToHeap("", 0);
    }
    return CopyToHeap(name, static_cast<size_t>(length));
}

// Copies the highest set bit of value - 1 into all lower bits and adds 1. 5 goes 4, 7, 8, while 8
// goes 7, 7, 8, so powers of two stay. 0 and values above 2^31 wrap to 0.
uint32_t Support_NextPowerOfTwo(uint32_t value)
{
    value -= 1;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}

uint32_t MurmurHash3_x86_32(const void* data, int length, uint32_t seed)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (length < 0 || bytes == nullptr) {
        length = 0;
    }
    uint32_t hash = seed;
    const int blockCount = length / 4;
    for (int i = 0; i < blockCount; ++i) {
        const unsigned char* block = bytes + i * 4;
        // Building the word from single bytes gives the same hash on any byte order and needs no
        // alignment.
        uint32_t k = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                     uint32_t(block[3]) << 24;
        hash ^= MurmurScramble(k);
        hash = RotateLeft(hash, 13);
        hash = hash * 5 + kMurmurRoundAdd;
    }
    const unsigned char* tail = bytes + blockCount * 4;
    uint32_t k = 0;
    // The 1 to 3 bytes after the last whole block are gathered by falling through: length 7 leaves
    // 3, so all three cases run.
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        hash ^= MurmurScramble(k);
        break;
    default:
        break;
    }
    // Zero bytes in the tail add nothing to k, so the length is what tells "a" from "a" followed
    // by a zero byte.
    hash ^= static_cast<uint32_t>(length);
    hash ^= hash >> 16;
    hash *= kMurmurMix1;
    hash ^= hash >> 13;
    hash *= kMurmurMix2;
    hash ^= hash >> 16;
    return hash;
}

bool VertexFormat_NeedsConversion()
{
    return false;
}

int32_t Support_TruncateSaturated(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    if (value <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    // The value is now strictly inside the int32 range, so the cast is defined and drops the
    // fraction towards zero: -3.9 gives -3.
    return static_cast<int32_t>(value);
}
