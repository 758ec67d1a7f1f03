// Helpers shared by the memory tests: byte checks, pool look-up and capturing allocation failures.
#pragma once

#include "Files/Support/ScopedHook.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <string>

inline bool AllBytesAre(const void* p, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != value) {
            return false;
        }
    }
    return true;
}

// The element size of the pool that owns p, or 0 for memory outside the pools.
inline int PoolElementSize(const void* p)
{
    CBucketBase* pool = MemoryManager::FindPool(p);
    return pool != nullptr ? pool->GetElementSize() : 0;
}

// Captures allocation-failure texts instead of printing them, for one test.
class FailureCapture {
public:
    FailureCapture() : m_hook(&MemoryManager_SetAllocFailureHook, &Record) {}
    FailureCapture(const FailureCapture&) = delete;
    FailureCapture& operator=(const FailureCapture&) = delete;

    static int Count() { return s_count; }
    static const std::string& Last() { return s_last; }

private:
    static void Record(const char* text)
    {
        ++s_count;
        s_last = text;
    }

    static inline int s_count = 0;
    static inline std::string s_last;
    ScopedHook<MemoryFailureHook> m_hook;
};
