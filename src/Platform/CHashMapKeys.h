// Key policies of CHashMap: how each kind of key is hashed and compared, and which header a map carries.
#pragma once

#include "Files/Support/KeyHash.h"

#include <cstdint>

// Object sets: objects are larger than 64 bytes, so the low 6 bits are dropped and the rest spread by 7.
inline uint32_t HashMap_PointerHashShift6(const void* p)
{
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) >> 6) * 7 + 1);
}

// A key policy gives:
// - Hash(key): the key's hash before the map keeps its low 31 bits;
// - Equal(a, b): key comparison, used only when kComparesKeys is true (otherwise equal stored
//   hashes mean equal keys);
// - kFullHeader: the map carries a release callback, the longest probe and the shrink mark, and
//   supports removal, shrinking and growth on long probes.

struct CHashMapIntKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(int key) { return HashMap_IntHash(key); }
    static bool Equal(int a, int b) { return HashMap_IntKeysEqual(a, b); }
};

// Variable slot ids (0 to 0x7FFFFFFE): id + 1 is unique and never 0, so the stored hash alone
// identifies the key and the map keeps the short header.
struct VarMapKeys {
    static constexpr bool kFullHeader = false;
    static constexpr bool kComparesKeys = false;
    static uint32_t Hash(int id) { return static_cast<uint32_t>(id) + 1u; }
    static bool Equal(int a, int b) { return a == b; }
};

// Zero-terminated texts, compared by content. The map does not copy or own them.
struct CHashMapTextKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(const char* text) { return HashMap_StringHash(text); }
    static bool Equal(const char* a, const char* b) { return HashMap_StringKeysEqual(a, b); }
};

// Object and function pointers under the general pointer hash.
template <class Pointer>
struct CHashMapPointerKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(Pointer p) { return HashMap_PointerHash(reinterpret_cast<const void*>(p)); }
    static bool Equal(Pointer a, Pointer b)
    {
        return HashMap_PointerKeysEqual(reinterpret_cast<const void*>(a), reinterpret_cast<const void*>(b));
    }
};

// Garbage-collected objects in the collector's object sets.
struct ObjectSetKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(const void* object) { return HashMap_PointerHashShift6(object); }
    static bool Equal(const void* a, const void* b) { return HashMap_PointerKeysEqual(a, b); }
};

// 64-bit keys (addresses held as numbers): the low 32 bits plus one.
struct CHashMapInt64Keys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(uint64_t key) { return static_cast<uint32_t>(key) + 1u; }
    static bool Equal(uint64_t a, uint64_t b) { return HashMap_Int64KeysEqual(a, b); }
};

// The policy a map gets when none is named, chosen by key type.
template <class Key>
struct CHashMapDefaultKeys;
template <>
struct CHashMapDefaultKeys<int> : CHashMapIntKeys {};
template <>
struct CHashMapDefaultKeys<uint64_t> : CHashMapInt64Keys {};
template <>
struct CHashMapDefaultKeys<int64_t> : CHashMapInt64Keys {};
template <>
struct CHashMapDefaultKeys<const char*> : CHashMapTextKeys {};
template <class T>
struct CHashMapDefaultKeys<T*> : CHashMapPointerKeys<T*> {};
