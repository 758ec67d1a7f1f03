// Key hash and key equality functions of the engine's hash maps (32-bit hashes).
#pragma once

#include "Files/Support/Support_Various.h"

#include <cstdint>
#include <cstring>

// Fibonacci hashing constant (2^32 divided by the golden ratio, made odd) spreads consecutive keys.
constexpr uint32_t kHashMapIntMultiplier = 0x9E3779B1u;
// Pointer keys drop their low 8 bits: alignment leaves the lowest ones zero and the rest vary little
// between neighbouring blocks.
constexpr int kHashMapPointerShift = 8;

inline uint32_t HashMap_IntHash(int32_t key)
{
    return 1u + static_cast<uint32_t>(key) * kHashMapIntMultiplier;
}

inline bool HashMap_IntKeysEqual(int32_t a, int32_t b)
{
    return a == b;
}

inline bool HashMap_Int64KeysEqual(int64_t a, int64_t b)
{
    return a == b;
}

// MurmurHash3 (seed 0) of the bytes before the terminating zero.
inline uint32_t HashMap_StringHash(const char* key)
{
    return MurmurHash3_x86_32(key, static_cast<int>(std::strlen(key)), 0);
}

inline bool HashMap_StringKeysEqual(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

inline uint32_t HashMap_PointerHash(const void* key)
{
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) >> kHashMapPointerShift) + 1);
}

inline bool HashMap_PointerKeysEqual(const void* a, const void* b)
{
    return a == b;
}
