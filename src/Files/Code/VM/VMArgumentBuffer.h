// VMArgumentBuffer: a short-lived array for a call's arguments, on the native stack unless it is long.
#pragma once

#include "Platform/MemoryManager.h"

#include <cstdint>
#include <type_traits>

// Calls rarely pass more arguments than this; longer lists take a memory-manager block.
constexpr int32_t VM_ARGUMENT_BUFFER_INLINE = 16;

// Holds count elements, uninitialised: the owner writes each one. A heap block is freed on exit,
// also when an error unwinds through the owner. The elements are plain data: the owner releases
// what they hold.
template <class T>
class VMArgumentBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "elements are plain data");

public:
    explicit VMArgumentBuffer(int32_t count)
    {
        if (count > VM_ARGUMENT_BUFFER_INLINE) {
            m_data = static_cast<T*>(MEMORY_ALLOC(sizeof(T) * static_cast<uint64_t>(count)));
            m_heap = m_data != nullptr;
        }
    }
    ~VMArgumentBuffer()
    {
        if (m_heap) {
            MEMORY_FREE(m_data);
        }
    }
    VMArgumentBuffer(const VMArgumentBuffer&) = delete;
    VMArgumentBuffer& operator=(const VMArgumentBuffer&) = delete;

    // Null when a long list found no memory (already reported).
    T* Data() { return m_data; }

private:
    T m_inline[VM_ARGUMENT_BUFFER_INLINE];
    T* m_data = m_inline;
    bool m_heap = false;
};
