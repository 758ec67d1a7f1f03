// MemoryManager: pools by size class, guarded blocks with a checked header, aligned blocks, the page table,
// statistics and the memory report.
#include "Platform/MemoryManager.h"

#include "Platform/Console.h"

#include "Platform/CBucket.h"
#include "Platform/RWLock.h"

#include <algorithm>
#include <atomic>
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

// The size classes. Pages are big so that a page is made rarely and the page table stays short:
// small classes get 16383 elements a page, the middle ones 8191 and the large ones 4095.
constinit CBucket<8, 131072, true> g_Pool8;
constinit CBucket<16, 262144, true> g_Pool16;
constinit CBucket<32, 262144, true> g_Pool32;
constinit CBucket<64, 524288, true> g_Pool64;
constinit CBucket<128, 524288, true> g_Pool128;
constinit CBucket<256, 1048576, true> g_Pool256;
constinit CBucket<512, 2097152, true> g_Pool512;
// Exactly 16384 bytes is common enough (buffers, tables) to get a class of its own.
constinit CBucket<16384, 262144, true> g_Pool16384;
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
constinit RWLock g_PageTableLock;
uint64_t* g_PageTable = nullptr;
int g_PageCount = 0;
int g_PageCapacity = 0;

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
    auto* header = static_cast<GuardedHeader*>(std::malloc(static_cast<size_t>(size + kHeaderBytes)));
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
    std::free(header);
}

void FreeUnderStripe(void* p)
{
    CBucketBase* pool = MemoryManager::FindPool(p);
    if (pool != nullptr && pool->FreeElement(p)) {
        return;
    }
    FreeGuardedOrForeign(p);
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
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    uint64_t pageStart = 0;
    {
        RWLockGuard guard(g_PageTableLock);
        const uint64_t* begin = g_PageTable;
        const uint64_t* end = begin + 2 * static_cast<ptrdiff_t>(g_PageCount);
        const ptrdiff_t position = std::lower_bound(begin, end, address) - begin;
        // An odd position is an end word: the address lies in (start, end] of that page.
        if ((position & 1) == 0) {
            return nullptr;
        }
        pageStart = begin[position - 1];
    }
    return CBucketBase::PageOwner(static_cast<uintptr_t>(pageStart));
}

bool MemoryManager::RegisterPage(uintptr_t start, uintptr_t end)
{
    RWLockGuard guard(g_PageTableLock);
    if (g_PageTable == nullptr) {
        g_PageTable = static_cast<uint64_t*>(std::malloc(2 * sizeof(uint64_t) * kPageTableInitialPairs));
        if (g_PageTable == nullptr) {
            return false;
        }
        g_PageCapacity = kPageTableInitialPairs;
    }
    if (g_PageCount + 1 >= g_PageCapacity) {
        const int capacity = g_PageCapacity * 3 / 2;
        auto* grown = static_cast<uint64_t*>(std::realloc(g_PageTable, 2 * sizeof(uint64_t) * capacity));
        if (grown == nullptr) {
            return false;
        }
        g_PageTable = grown;
        g_PageCapacity = capacity;
    }
    int index = 0;
    while (index < g_PageCount && g_PageTable[2 * index] <= start) {
        ++index;
    }
    std::memmove(g_PageTable + 2 * (index + 1), g_PageTable + 2 * index,
                 2 * sizeof(uint64_t) * static_cast<size_t>(g_PageCount - index));
    g_PageTable[2 * index] = start;
    g_PageTable[2 * index + 1] = end;
    ++g_PageCount;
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
