// The global allocation operators and the JSON library's allocation hooks, all routed to the memory manager.
#include "Platform/MemoryManager.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// The JSON library is compiled with its allocation calls renamed to these (deps/json-c/json_alloc.h).
extern "C" {
void* JsonAlloc_Malloc(size_t size);
void* JsonAlloc_Calloc(size_t count, size_t size);
void* JsonAlloc_Realloc(void* block, size_t size);
void JsonAlloc_Free(void* block);
char* JsonAlloc_Strdup(const char* text);
}

namespace {

// A request of zero bytes still needs a distinct, freeable address, so it is served as one byte.
std::size_t AtLeastOne(std::size_t size)
{
    return size == 0 ? 1 : size;
}

// Zeroed memory, or null after the failure report.
void* NewBlock(std::size_t size)
{
    return MemoryManager::Alloc(AtLeastOne(size), __FILE__, __LINE__, true);
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment)
{
    size = AtLeastOne(size);
    const auto bytes = static_cast<std::size_t>(alignment);
    void* p = bytes <= static_cast<std::size_t>(INT_MAX)
                  ? MemoryManager::AllocAligned(size, static_cast<int>(bytes), __FILE__, __LINE__)
                  : nullptr;
    if (p == nullptr) {
        MemoryManager::ReportAllocFailure(size);
        return nullptr;
    }
    std::memset(p, 0, size);
    return p;
}

// The allocation-failure report may raise a script exception (a native exception on the main
// thread). Callers that promise not to throw, and the JSON library's C code, which cannot be unwound,
// get null instead.
template <class Allocate>
void* WithoutExceptions(Allocate allocate) noexcept
{
    try {
        return allocate();
    } catch (...) {
        return nullptr;
    }
}

void* NewOrThrow(void* p)
{
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(std::size_t size)
{
    return NewOrThrow(NewBlock(size));
}

void* operator new[](std::size_t size)
{
    return NewOrThrow(NewBlock(size));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return WithoutExceptions([size] { return NewBlock(size); });
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return WithoutExceptions([size] { return NewBlock(size); });
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return NewOrThrow(NewAlignedBlock(size, alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return NewOrThrow(NewAlignedBlock(size, alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return WithoutExceptions([size, alignment] { return NewAlignedBlock(size, alignment); });
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return WithoutExceptions([size, alignment] { return NewAlignedBlock(size, alignment); });
}

// Every delete form frees the same way: the manager finds pool elements, guarded and aligned
// blocks from the address alone, so sizes and alignments are not needed.
void operator delete(void* p) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete[](void* p) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete(void* p, std::size_t) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete[](void* p, std::size_t) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p, false);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager::Free(p, false);
}

void* JsonAlloc_Malloc(size_t size)
{
    return WithoutExceptions([size] { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); });
}

void* JsonAlloc_Calloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    return WithoutExceptions([count, size] { return MemoryManager::Alloc(count * size, __FILE__, __LINE__, true); });
}

void* JsonAlloc_Realloc(void* block, size_t size)
{
    return WithoutExceptions([block, size] { return MemoryManager::Realloc(block, size, __FILE__, __LINE__, true); });
}

void JsonAlloc_Free(void* block)
{
    MemoryManager::Free(block, false);
}

char* JsonAlloc_Strdup(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(
        WithoutExceptions([length] { return MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true); }));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
    }
    return copy;
}
