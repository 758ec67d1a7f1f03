// The nursery arena: a base block plus a chain of extra chunks, each 1.5 times the last, under one mutex.
#include "Files/Code/Value/Nursery.h"

#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

// Each chunk starts with one link word to the chunk made before it.
constexpr int32_t kChunkLinkBytes = 8;

// Chunks grow by half each time, so a frame that needs much temporary space soon needs few chunks.
constexpr int32_t kGrowthNumerator = 3;
constexpr int32_t kGrowthDenominator = 2;

// Largest single request: keeps the chunk-size arithmetic (n x 3 / 2 + link) inside 32 bits.
constexpr int32_t kMaxRequest = 0x3FFFFFFF;

struct Nursery {
    char* position = nullptr;
    int32_t bytesFree = 0;
    int32_t chunkSize = 0;
    char* last = nullptr;
    char* chunks = nullptr;  // newest extra chunk; each links to the previous one
    char* base = nullptr;
    int32_t baseCapacity = 0;
};

Nursery g_Nursery;

Mutex& NurseryMutex()
{
    static Mutex mutex("NurseryMutex");
    return mutex;
}

bool AddChunk(int32_t n)
{
    int64_t size = static_cast<int64_t>(g_Nursery.chunkSize) * kGrowthNumerator / kGrowthDenominator;
    if (size < n) {
        size = static_cast<int64_t>(n) * kGrowthNumerator / kGrowthDenominator;
    }
    if (size > kMaxRequest) {
        size = n;
    }
    auto* chunk = static_cast<char*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(size) + kChunkLinkBytes));
    if (chunk == nullptr) {
        return false;
    }
    *reinterpret_cast<char**>(chunk) = g_Nursery.chunks;
    g_Nursery.chunks = chunk;
    g_Nursery.chunkSize = static_cast<int32_t>(size);
    g_Nursery.position = chunk + kChunkLinkBytes;
    g_Nursery.bytesFree = static_cast<int32_t>(size);
    return true;
}

}  // namespace

char* Nursery_Alloc(int32_t n)
{
    if (n < 0 || n > kMaxRequest) {
        return nullptr;
    }
    MutexGuard guard(NurseryMutex());
    if (n > g_Nursery.bytesFree && !AddChunk(n)) {
        return nullptr;
    }
    g_Nursery.last = g_Nursery.position;
    g_Nursery.position += n;
    g_Nursery.bytesFree -= n;
    return g_Nursery.last;
}

void Nursery_Free(void* p)
{
    MutexGuard guard(NurseryMutex());
    if (p == nullptr || p != g_Nursery.last) {
        return;
    }
    g_Nursery.bytesFree += static_cast<int32_t>(g_Nursery.position - g_Nursery.last);
    g_Nursery.position = g_Nursery.last;
    g_Nursery.last = nullptr;
}

void Nursery_Reset()
{
    MutexGuard guard(NurseryMutex());
    while (g_Nursery.chunks != nullptr) {
        char* previous = *reinterpret_cast<char**>(g_Nursery.chunks);
        MEMORY_FREE(g_Nursery.chunks);
        g_Nursery.chunks = previous;
    }
    if (g_Nursery.baseCapacity != g_Nursery.chunkSize) {
        void* block = MemoryManager::ResizeBlock(reinterpret_cast<void**>(&g_Nursery.base),
                                                 static_cast<uint64_t>(g_Nursery.chunkSize), __FILE__, __LINE__);
        g_Nursery.baseCapacity = block != nullptr ? g_Nursery.chunkSize : 0;
    }
    g_Nursery.position = g_Nursery.base;
    g_Nursery.bytesFree = g_Nursery.baseCapacity;
    g_Nursery.last = nullptr;
}
