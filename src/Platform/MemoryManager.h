// MemoryManager: the engine's one allocator: size-class pools, guarded blocks, aligned blocks and statistics.
#pragma once

#include <cstddef>
#include <cstdint>

class CBucketBase;
template <int ElementSize, int PageBytes, bool Registered>
class CBucket;

// The script-value pool: 16-byte value slots, 65535 to a 1 MB page (include Platform/CBucket.h to use it).
using CValuePool = CBucket<16, 1048576, false>;
// The interpreter's stack pool: 32768-byte stacks aligned to their size, 31 to a page.
using CStackPool = CBucket<32768, 1048576, false>;

// Totals over the guarded blocks (pool pages count as the guarded blocks they are).
struct MemoryStatistics {
    uint64_t bytes = 0;
    uint64_t peak = 0;
    int32_t blocks = 0;
};

class MemoryManager {
public:
    // Turns the pools on (until then every allocation is a guarded block).
    static void Init();

    // Size 0 gives null. Failure is reported (statistics, then a script error) and gives null.
    static void* Alloc(uint64_t size, const char* file, int line, bool clear);
    // A pool element or a guarded block; null on failure, without a report.
    static void* AllocBlock(uint64_t size, const char* file, int line, bool clear);
    // A pool element for the sizes the pools serve; null otherwise or while pools are off.
    static void* AllocFromPool(uint64_t size, bool clear);
    // Not cleared, no failure report; the alignment must be a power of two (otherwise null).
    static void* AllocAligned(uint64_t size, int alignment, const char* file, int line);
    static void Free(void* p, bool stripeHeld = false);
    // Also accepts aligned blocks; the result is then an ordinary block.
    static void* Realloc(void* p, uint64_t size, const char* file, int line, bool clearTail);
    // Realloc with the tail cleared, stored back into *variable.
    static void* ResizeBlock(void** variable, uint64_t size, const char* file, int line);

    // True for guarded blocks (and aligned blocks over one); false for pool elements and foreign memory.
    static bool IsAllocated(const void* p);
    static CBucketBase* FindPool(const void* p);
    // The same, with the first and last address of the registered page that holds p.
    static CBucketBase* FindPage(const void* p, uintptr_t* start, uintptr_t* end);
    // Enters [start, end] into the page table; false when the table could not grow.
    static bool RegisterPage(uintptr_t start, uintptr_t end);
    // Every pool gives back the memory of the pages none of whose elements is in use or in a
    // thread's cache, and so does the arena under the guarded blocks: the bytes given back. Walks
    // each pool's free list under its lock.
    static uint64_t ReleaseFreePages();
    static uint64_t GetBucketBytesFree();

    using DumpCallback = void (*)(void* context, const char* key, int64_t value);
    static void DumpMemory(DumpCallback callback, void* context, bool quiet);

    // The memory report followed by the allocation-failure error for a request of this size.
    static void ReportAllocFailure(uint64_t size);

    static MemoryStatistics GetStatistics();
    // Raises the stored peak to bytesInUse when above it; returns the peak.
    static uint64_t RaisePeak(uint64_t bytesInUse);

    // The two pools outside the size table.
    static CValuePool& GetValuePool();
    static CStackPool& GetStackPool();

    // Marks the heap as corrupt and stops the program.
    [[noreturn]] static void MarkCorrupt();
};

// Fills the usage figures DumpMemory reports: bytes in use, free pooled bytes and the peak. The
// debugger's heap walk is installed at start-up; without one every figure is 0 (nothing reported).
using MemoryUsageHook = void (*)(uint64_t* bytesInUse, uint64_t* freePooledBytes, uint64_t* peak);
// Installs the figures' source (null: none) and returns the previous one.
MemoryUsageHook MemoryManager_SetUsageHook(MemoryUsageHook hook);
// The figures from the installed source; all 0 without one.
void MemoryManager_GetUsage(uint64_t* bytesInUse, uint64_t* freePooledBytes, uint64_t* peak);

// Receives the text of an allocation failure ("Memory allocation failed: ..."). The default writes it
// to standard error; the script error routine takes this place once it exists.
using MemoryFailureHook = void (*)(const char* text);
// Installs a hook (null restores the default) and returns the previous one.
MemoryFailureHook MemoryManager_SetAllocFailureHook(MemoryFailureHook hook);
// Raises an allocation failure through the installed hook.
void MemoryManager_RaiseAllocFailure(const char* text);

// Allocation with this source position as the diagnostic label.
#define MEMORY_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEMORY_ALLOC_CLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEMORY_REALLOC(p, size) MemoryManager::Realloc((p), (size), __FILE__, __LINE__, true)
#define MEMORY_FREE(p) MemoryManager::Free((p), false)
