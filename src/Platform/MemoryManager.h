// MemoryManager: the engine's one allocator: size-class pools, guarded blocks, aligned blocks and statistics.
#pragma once

#include <cstddef>
#include <cstdint>

class CBucketBase;

class MemoryManager {
public:
    // Turns the pools on (until then every allocation is a guarded block) and makes the memory lock.
    static void Init();

    // Size 0 gives null. Failure is reported (statistics, then a script error) and gives null.
    static void* Alloc(uint64_t size, const char* file, int line, bool clear);
    // A pool element or a guarded block; null on failure, without a report.
    static void* AllocBlock(uint64_t size, const char* file, int line, bool clear);
    // A pool element for the sizes the pools serve; null otherwise or while pools are off.
    static void* AllocFromPool(uint64_t size, bool clear);
    static void* AllocAligned(uint64_t size, int alignment, const char* file, int line);
    static void Free(void* p, bool stripeHeld = false);
    static void* Realloc(void* p, uint64_t size, const char* file, int line, bool clearTail);
    // Realloc with the tail cleared, stored back into *variable.
    static void* ResizeBlock(void** variable, uint64_t size, const char* file, int line);

    // True for guarded blocks (and aligned blocks over one); false for pool elements and foreign memory.
    static bool IsAllocated(const void* p);
    static CBucketBase* FindPool(const void* p);
    static void RegisterPage(uintptr_t start, uintptr_t end);
    static uint64_t GetBucketBytesFree();

    using DumpCallback = void (*)(void* context, const char* key, int64_t value);
    static void DumpMemory(DumpCallback callback, void* context, bool quiet);

    // Marks the heap as corrupt and stops the program.
    [[noreturn]] static void MarkCorrupt();
};

// Allocation with this source position as the diagnostic label.
#define MEMORY_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEMORY_ALLOC_CLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEMORY_REALLOC(p, size) MemoryManager::Realloc((p), (size), __FILE__, __LINE__, true)
#define MEMORY_FREE(p) MemoryManager::Free((p), false)
