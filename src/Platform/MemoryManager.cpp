// MemoryManager: pools by size class, guarded blocks with a checked header, aligned blocks, the page table,
// statistics and the memory report.
#include "Platform/MemoryManager.h"

#include "Platform/Console.h"

#include "Platform/CBucket.h"
#include "Platform/GuardedBlockArena.h"
#include "Platform/PoolThreadCache.h"
#include "Platform/RWLock.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Guarded block header, 32 bytes in front of the caller's pointer. Two guard words tell the
// manager's blocks from foreign memory; the zero word just in front of the pointer keeps a
// plain block from ever looking like an aligned one.
struct GuardedHeader {
    uint64_t zero;
    uint32_t sizeLow;
    uint32_t guardFront;
    uint32_t guardBack;
    unsigned char zeroWord[8];
    uint32_t sizeHigh;  // blocks of 4 GB and more keep their whole size
};
static_assert(sizeof(GuardedHeader) == 32, "the guarded header is 32 bytes");
static_assert(offsetof(GuardedHeader, sizeLow) == 8 && offsetof(GuardedHeader, guardFront) == 12 &&
                  offsetof(GuardedHeader, guardBack) == 16 && offsetof(GuardedHeader, zeroWord) == 20,
              "the guarded header has a fixed layout");

constexpr uint64_t kHeaderBytes = sizeof(GuardedHeader);
constexpr uint32_t kGuardFront = 0xDEADC0DE;
constexpr uint32_t kGuardBack = 0xBAADB00B;
// The two words in front of an aligned pointer: the marker, then the offset from the block with this flag.
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kAlignedOffsetFlag = 0x80000000;

// Free takes one of these by address, so frees of unrelated blocks rarely wait on each other.
constexpr int kStripeCount = 32;
// Room for 16 pages before the table first grows: that covers the first page of every pool.
constexpr int kPageTableInitialPairs = 16;
// The failure text is formatted into a buffer of this size.
constexpr size_t kFailureTextBytes = 1024;
// Exit code of a program stopped because the heap is corrupt (the code of every fatal error).
constexpr int kCorruptExitCode = 1;

// The element bytes of a pool page whose whole guarded block (the page, its spare element, its
// header and the guarded header) is blockBytes. A page is a guarded block like any other, and the
// arena serves a block from the smallest of its classes that holds it: a page of a power of two
// plus its headers would sit in the class a quarter above and keep that quarter unused for as long
// as the pool keeps the page (a burst of particles left ~130 KB of each 128-byte page so).
constexpr int PoolPageBytes(int elementSize, uint64_t blockBytes)
{
    const uint64_t room = blockBytes - static_cast<uint64_t>(elementSize) - CBucketBase::kPageHeaderBytes - kHeaderBytes;
    return static_cast<int>(room / static_cast<uint64_t>(elementSize) * static_cast<uint64_t>(elementSize));
}

// The size classes. Pages are big so that a page is made rarely and the page table stays short:
// the small classes' blocks are 128 KB and 256 KB, the middle ones 512 KB and the large ones 1-2 MB.
constinit CBucket<8, PoolPageBytes(8, 131072), true> g_Pool8;
constinit CBucket<16, PoolPageBytes(16, 262144), true> g_Pool16;
constinit CBucket<32, PoolPageBytes(32, 262144), true> g_Pool32;
constinit CBucket<64, PoolPageBytes(64, 524288), true> g_Pool64;
constinit CBucket<128, PoolPageBytes(128, 524288), true> g_Pool128;
constinit CBucket<256, PoolPageBytes(256, 1048576), true> g_Pool256;
constinit CBucket<512, PoolPageBytes(512, 2097152), true> g_Pool512;
// Exactly 16384 bytes is common enough (buffers, tables) to get a class of its own.
constinit CBucket<16384, PoolPageBytes(16384, 262144), true> g_Pool16384;
constexpr uint64_t kLargePoolSize = 16384;
constexpr uint64_t kLargestSmallPoolSize = 512;

constinit CValuePool g_ValuePool;
constinit CStackPool g_StackPool;

std::atomic<bool> g_PoolsEnabled{false};

// The memory lock guards the statistics.
constinit RWLock g_MemoryLock;
uint64_t g_GuardedBytes = 0;
uint64_t g_PeakBytes = 0;
int32_t g_GuardedBlocks = 0;

constinit RWLock g_StripeLocks[kStripeCount];

// Sorted pairs {page start, page end} of every registered page, flat: start0, end0, start1, ...
// Writers hold the lock; readers take none: they read between two equal even versions (odd while a
// page is being entered). A table that grows is copied and the old one is kept (on the retired
// list), so a reader never reads freed memory; growth by half keeps all of them within three times
// the last one.
constinit RWLock g_PageTableLock;
std::atomic<uint64_t*> g_PageTable{nullptr};
std::atomic<int> g_PageCount{0};
std::atomic<uint32_t> g_PageTableVersion{0};
int g_PageCapacity = 0;
struct RetiredTable {
    RetiredTable* next;
};
RetiredTable* g_RetiredTables = nullptr;

void DefaultAllocFailureHook(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

std::atomic<MemoryFailureHook> g_AllocFailureHook{&DefaultAllocFailureHook};
std::atomic<MemoryUsageHook> g_UsageHook{nullptr};

// The manager's text output leaves through these two functions only: reports go to the release
// console and complaints to the error console.
constexpr size_t kMemoryLineBytes = 1024;  // the longest line the manager prints is well under this

void MemoryReport(const char* format, ...)
{
    char line[kMemoryLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ReleaseConsole->Output("%s", line);
}

void MemoryError(const char* format, ...)
{
    char line[kMemoryLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ErrorConsole->Output("%s", line);
}

uint32_t ReadWord(const void* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The header of the guarded block under p (an aligned pointer leads back to its block),
// or null when the guard words are not there. *offset receives the aligned pointer's offset.
GuardedHeader* FindGuardedHeader(const void* p, uint64_t* offset)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    const uint32_t marker = ReadWord(bytes - 8);
    const uint32_t offsetWord = ReadWord(bytes - 4);
    uint64_t alignedOffset = 0;
    if ((offsetWord & kAlignedOffsetFlag) != 0 && marker == kAlignedMarker) {
        alignedOffset = offsetWord & ~kAlignedOffsetFlag;
    }
    auto* header = reinterpret_cast<GuardedHeader*>(const_cast<unsigned char*>(bytes) - alignedOffset - kHeaderBytes);
    if (header->guardFront != kGuardFront || header->guardBack != kGuardBack) {
        return nullptr;
    }
    if (offset != nullptr) {
        *offset = alignedOffset;
    }
    return header;
}

uint64_t StoredSize(const GuardedHeader* header)
{
    return (static_cast<uint64_t>(header->sizeHigh) << 32) | header->sizeLow;
}

void* AllocGuarded(uint64_t size, bool clear)
{
    if (size > SIZE_MAX - kHeaderBytes) {
        return nullptr;
    }
    // Blocks up to a megabyte come from the arena, whose free pages can be given back; the rest
    // (and any the arena cannot take) from the C runtime.
    void* memory = GuardedBlockArena::Alloc(size + kHeaderBytes);
    if (memory == nullptr) {
        memory = std::malloc(static_cast<size_t>(size + kHeaderBytes));
    }
    auto* header = static_cast<GuardedHeader*>(memory);
    if (header == nullptr) {
        return nullptr;
    }
    header->zero = 0;
    header->sizeLow = static_cast<uint32_t>(size);
    header->guardFront = kGuardFront;
    header->guardBack = kGuardBack;
    std::memset(header->zeroWord, 0, sizeof header->zeroWord);
    header->sizeHigh = static_cast<uint32_t>(size >> 32);
    void* p = header + 1;
    if (clear) {
        std::memset(p, 0, static_cast<size_t>(size));
    }
    RWLockGuard guard(g_MemoryLock);
    g_GuardedBytes += size;
    g_PeakBytes = std::max(g_PeakBytes, g_GuardedBytes);
    ++g_GuardedBlocks;
    return p;
}

void FreeGuardedOrForeign(void* p)
{
    GuardedHeader* header = FindGuardedHeader(p, nullptr);
    if (header == nullptr) {
        std::free(p);
        return;
    }
    const uint64_t size = StoredSize(header);
    {
        RWLockGuard guard(g_MemoryLock);
        g_GuardedBytes -= size;
        --g_GuardedBlocks;
    }
    // A stale pointer to this block no longer passes for a live one.
    header->guardFront = 0;
    if (GuardedBlockArena::Owns(header)) {
        GuardedBlockArena::Free(header);
    } else {
        std::free(header);
    }
}

void FreeUnderStripe(void* p)
{
    CBucketBase* pool = MemoryManager::FindPool(p);
    if (pool != nullptr && pool->FreeElement(p)) {
        return;
    }
    FreeGuardedOrForeign(p);
}

// The cached size class of a pool size (1 .. kLargestSmallPoolSize): 8 bytes is class 0, 512 is 6.
int SizeClass(uint64_t size)
{
    return std::max(0, static_cast<int>(std::bit_width(size - 1)) - 3);
}

constexpr uint64_t ClassElementSize(int sizeClass)
{
    return uint64_t{8} << sizeClass;
}

// The pool's start of the page holding address, read without a lock; 0 when no page holds it (and
// then *end is left alone).
uint64_t PageStartOf(uint64_t address, uint64_t* end = nullptr)
{
    for (;;) {
        const uint32_t version = g_PageTableVersion.load(std::memory_order_acquire);
        if ((version & 1) != 0) {
            continue;
        }
        const uint64_t* table = g_PageTable.load(std::memory_order_acquire);
        const int count = g_PageCount.load(std::memory_order_acquire);
        // Lower bound over the flat pairs, each word read as an atomic.
        ptrdiff_t low = 0;
        ptrdiff_t high = 2 * static_cast<ptrdiff_t>(count);
        while (low < high) {
            const ptrdiff_t middle = low + (high - low) / 2;
            if (__atomic_load_n(&table[middle], __ATOMIC_RELAXED) < address) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        // An odd position is an end word: the address lies in (start, end] of that page.
        const bool inPage = (low & 1) != 0;
        const uint64_t start = inPage ? __atomic_load_n(&table[low - 1], __ATOMIC_RELAXED) : 0;
        const uint64_t last = inPage ? __atomic_load_n(&table[low], __ATOMIC_RELAXED) : 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g_PageTableVersion.load(std::memory_order_relaxed) == version) {
            if (inPage && end != nullptr) {
                *end = last;
            }
            return start;
        }
    }
}

int StripeIndex(const void* p)
{
    const auto address = reinterpret_cast<uintptr_t>(p);
    return static_cast<int>((((address >> 8) ^ address) * 7) % kStripeCount);
}

// The usable size of a block of this manager; false for memory it did not hand out.
bool BlockSize(const void* p, uint64_t* size)
{
    if (CBucketBase* pool = MemoryManager::FindPool(p)) {
        *size = static_cast<uint64_t>(pool->GetElementSize());
        return true;
    }
    uint64_t offset = 0;
    const GuardedHeader* header = FindGuardedHeader(p, &offset);
    if (header == nullptr) {
        return false;
    }
    *size = StoredSize(header) - offset;
    return true;
}

}  // namespace

void MemoryManager::Init()
{
    CBucketBase* const cached[PoolThreadCache::kClasses] = {&g_Pool8,   &g_Pool16,  &g_Pool32, &g_Pool64,
                                                            &g_Pool128, &g_Pool256, &g_Pool512};
    PoolThreadCache::SetPools(cached);
    g_PoolsEnabled.store(true, std::memory_order_release);
}

void* MemoryManager::Alloc(uint64_t size, const char* file, int line, bool clear)
{
    if (size == 0) {
        return nullptr;
    }
    void* p = AllocBlock(size, file, line, clear);
    if (p == nullptr) {
        ReportAllocFailure(size);
    }
    return p;
}

void* MemoryManager::AllocBlock(uint64_t size, const char* /*file*/, int /*line*/, bool clear)
{
    void* p = AllocFromPool(size, clear);
    return p != nullptr ? p : AllocGuarded(size, clear);
}

void* MemoryManager::AllocFromPool(uint64_t size, bool clear)
{
    if (!g_PoolsEnabled.load(std::memory_order_acquire) || size == 0) {
        return nullptr;
    }
    if (size <= kLargestSmallPoolSize) {
        if (PoolThreadCache* cache = PoolThreadCache::Current()) {
            const int sizeClass = SizeClass(size);
            void* p = cache->Pop(sizeClass);
            if (p != nullptr && clear) {
                std::memset(p, 0, static_cast<size_t>(ClassElementSize(sizeClass)));
            }
            return p;
        }
    }
    if (size <= 8) {
        return g_Pool8.Alloc(clear);
    }
    if (size <= 16) {
        return g_Pool16.Alloc(clear);
    }
    if (size <= 32) {
        return g_Pool32.Alloc(clear);
    }
    if (size <= 64) {
        return g_Pool64.Alloc(clear);
    }
    if (size <= 128) {
        return g_Pool128.Alloc(clear);
    }
    if (size > kLargestSmallPoolSize) {
        return size == kLargePoolSize ? g_Pool16384.Alloc(clear) : nullptr;
    }
    return size > 256 ? g_Pool512.Alloc(clear) : g_Pool256.Alloc(clear);
}

void* MemoryManager::AllocAligned(uint64_t size, int alignment, const char* file, int line)
{
    if (size == 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0 || size > UINT64_MAX - alignment) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(AllocBlock(size + alignment - 1, file, line, false));
    if (block == nullptr) {
        return nullptr;
    }
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    const uintptr_t aligned = (start + mask) & ~mask;
    if (aligned != start) {
        // Only a guarded block can move the pointer (pool elements are aligned to their size), and it
        // starts 16-byte aligned, so the two words in front of the pointer lie inside the block.
        const uint32_t offsetWord = static_cast<uint32_t>(aligned - start) | kAlignedOffsetFlag;
        std::memcpy(reinterpret_cast<void*>(aligned - 8), &kAlignedMarker, sizeof kAlignedMarker);
        std::memcpy(reinterpret_cast<void*>(aligned - 4), &offsetWord, sizeof offsetWord);
    }
    return reinterpret_cast<void*>(aligned);
}

void MemoryManager::Free(void* p, bool stripeHeld)
{
    if (p == nullptr) {
        return;
    }
    // Elements of the cached classes go to the calling thread's cache without any lock.
    if (PoolThreadCache* cache = PoolThreadCache::Current()) {
        const int sizeClass = cache->ClassOfElement(p);
        if (sizeClass >= 0) {
            cache->Push(sizeClass, p);
            return;
        }
    }
    if (stripeHeld) {
        FreeUnderStripe(p);
        return;
    }
    RWLockGuard guard(g_StripeLocks[StripeIndex(p)]);
    FreeUnderStripe(p);
}

void* MemoryManager::Realloc(void* p, uint64_t size, const char* file, int line, bool clearTail)
{
    if (p == nullptr) {
        return Alloc(size, file, line, clearTail);
    }
    uint64_t oldSize = 0;
    if (!BlockSize(p, &oldSize)) {
        MemoryError("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (size == oldSize) {
        return p;
    }
    if (size == 0) {
        Free(p, true);
        return nullptr;
    }
    // A block allocated cleared already has its new tail zeroed; the copy fills the rest.
    void* fresh = Alloc(size, file, line, clearTail);
    if (fresh == nullptr) {
        return nullptr;
    }
    std::memcpy(fresh, p, static_cast<size_t>(std::min(oldSize, size)));
    Free(p, true);
    return fresh;
}

void* MemoryManager::ResizeBlock(void** variable, uint64_t size, const char* file, int line)
{
    *variable = Realloc(*variable, size, file, line, true);
    return *variable;
}

bool MemoryManager::IsAllocated(const void* p)
{
    if (p == nullptr || FindPool(p) != nullptr) {
        return false;
    }
    RWLockGuard guard(g_MemoryLock);
    return FindGuardedHeader(p, nullptr) != nullptr;
}

CBucketBase* MemoryManager::FindPool(const void* p)
{
    const uint64_t pageStart = PageStartOf(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
    return pageStart != 0 ? CBucketBase::PageOwner(static_cast<uintptr_t>(pageStart)) : nullptr;
}

CBucketBase* MemoryManager::FindPage(const void* p, uintptr_t* start, uintptr_t* end)
{
    uint64_t last = 0;
    const uint64_t pageStart = PageStartOf(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)), &last);
    if (pageStart == 0) {
        return nullptr;
    }
    *start = static_cast<uintptr_t>(pageStart);
    *end = static_cast<uintptr_t>(last);
    return CBucketBase::PageOwner(static_cast<uintptr_t>(pageStart));
}

bool MemoryManager::RegisterPage(uintptr_t start, uintptr_t end)
{
    RWLockGuard guard(g_PageTableLock);
    uint64_t* table = g_PageTable.load(std::memory_order_relaxed);
    const int count = g_PageCount.load(std::memory_order_relaxed);
    if (table == nullptr || count + 1 >= g_PageCapacity) {
        const int capacity = table == nullptr ? kPageTableInitialPairs : g_PageCapacity * 3 / 2;
        // One word in front of the pairs links the table into the retired list once it is replaced.
        auto* block = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * (1 + 2 * static_cast<size_t>(capacity))));
        if (block == nullptr) {
            return false;
        }
        uint64_t* grown = block + 1;
        if (table != nullptr) {
            std::memcpy(grown, table, 2 * sizeof(uint64_t) * static_cast<size_t>(count));
            auto* retired = reinterpret_cast<RetiredTable*>(table - 1);
            retired->next = g_RetiredTables;
            g_RetiredTables = retired;
        }
        g_PageTable.store(grown, std::memory_order_release);
        table = grown;
        g_PageCapacity = capacity;
    }
    int index = 0;
    while (index < count && table[2 * index] <= start) {
        ++index;
    }
    g_PageTableVersion.fetch_add(1, std::memory_order_acq_rel);
    for (int k = count - 1; k >= index; --k) {
        __atomic_store_n(&table[2 * k + 2], table[2 * k], __ATOMIC_RELAXED);
        __atomic_store_n(&table[2 * k + 3], table[2 * k + 1], __ATOMIC_RELAXED);
    }
    __atomic_store_n(&table[2 * index], start, __ATOMIC_RELAXED);
    __atomic_store_n(&table[2 * index + 1], end, __ATOMIC_RELAXED);
    g_PageCount.store(count + 1, std::memory_order_relaxed);
    g_PageTableVersion.fetch_add(1, std::memory_order_release);
    return true;
}

uint64_t MemoryManager::GetBucketBytesFree()
{
    CBucketBase* pools[] = {&g_Pool8,   &g_Pool16,  &g_Pool32,    &g_Pool64,   &g_Pool128,
                            &g_Pool256, &g_Pool512, &g_Pool16384, &g_StackPool};
    uint64_t total = 0;
    for (CBucketBase* pool : pools) {
        total += pool->GetBytesFree();
    }
    return total;
}

uint64_t MemoryManager::ReleaseFreePages()
{
    CBucketBase* pools[] = {&g_Pool8,   &g_Pool16,  &g_Pool32,     &g_Pool64,    &g_Pool128, &g_Pool256,
                            &g_Pool512, &g_Pool16384, &g_ValuePool, &g_StackPool};
    uint64_t total = 0;
    for (CBucketBase* pool : pools) {
        total += pool->ReleaseFreePages();
    }
    return total + GuardedBlockArena::ReleaseFreePages();
}

void MemoryManager::DumpMemory(DumpCallback callback, void* context, bool quiet)
{
    uint64_t used = 0;
    uint64_t free = 0;
    uint64_t peak = 0;
    // No lock is held around the figures: they read every pool, and a pool that is making a page
    // takes the memory lock while holding its own; only the peak update takes the memory lock.
    if (const MemoryUsageHook hook = g_UsageHook.load(std::memory_order_acquire)) {
        hook(&used, &free, &peak);
    }
    const struct {
        const char* key;
        const char* line;
        uint64_t value;
    } rows[] = {
        {"totalUsed", "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
        {"free", "Free memory = %lld (0x%08llx) bytes %.2fMB\n", free},
        {"peakUsage", "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak},
    };
    for (const auto& row : rows) {
        if (row.value != 0 && callback != nullptr) {
            callback(context, row.key, static_cast<int64_t>(row.value));
        }
    }
    if (quiet) {
        return;
    }
    for (const auto& row : rows) {
        if (row.value != 0) {
            const float megabytes = static_cast<float>(row.value) / 1024.0f / 1024.0f;
            MemoryReport(row.line, static_cast<long long>(row.value), static_cast<unsigned long long>(row.value),
                         static_cast<double>(megabytes));
        }
    }
}

void MemoryManager::ReportAllocFailure(uint64_t size)
{
    DumpMemory(nullptr, nullptr, false);
    char text[kFailureTextBytes];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    MemoryManager_RaiseAllocFailure(text);
}

MemoryStatistics MemoryManager::GetStatistics()
{
    RWLockGuard guard(g_MemoryLock);
    MemoryStatistics statistics;
    statistics.bytes = g_GuardedBytes;
    statistics.peak = g_PeakBytes;
    statistics.blocks = g_GuardedBlocks;
    return statistics;
}

uint64_t MemoryManager::RaisePeak(uint64_t bytesInUse)
{
    RWLockGuard guard(g_MemoryLock);
    g_PeakBytes = std::max(g_PeakBytes, bytesInUse);
    return g_PeakBytes;
}

CValuePool& MemoryManager::GetValuePool()
{
    return g_ValuePool;
}

CStackPool& MemoryManager::GetStackPool()
{
    return g_StackPool;
}

void MemoryManager::MarkCorrupt()
{
    PoolThreadCache::Abandon();
    MemoryError("Memory manager: the heap is corrupt; stopping.\n");
    std::_Exit(kCorruptExitCode);
}

void MemoryManager_GetUsage(uint64_t* bytesInUse, uint64_t* freePooledBytes, uint64_t* peak)
{
    *bytesInUse = 0;
    *freePooledBytes = 0;
    *peak = 0;
    if (const MemoryUsageHook hook = g_UsageHook.load(std::memory_order_acquire)) {
        hook(bytesInUse, freePooledBytes, peak);
    }
}

MemoryUsageHook MemoryManager_SetUsageHook(MemoryUsageHook hook)
{
    return g_UsageHook.exchange(hook);
}

MemoryFailureHook MemoryManager_SetAllocFailureHook(MemoryFailureHook hook)
{
    return g_AllocFailureHook.exchange(hook != nullptr ? hook : &DefaultAllocFailureHook);
}

void MemoryManager_RaiseAllocFailure(const char* text)
{
    g_AllocFailureHook.load()(text);
}
