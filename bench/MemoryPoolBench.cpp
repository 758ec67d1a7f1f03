// Benchmarks of the memory manager's pools against the C runtime's malloc and free (under Wine, Wine's heap): small mixed sizes, alloc/free churn, 1 and 8 threads.
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Blocks each thread keeps alive: enough that freed blocks are not simply the next ones asked for.
constexpr int kLiveBlocks = 1024;
// Sizes as script values, strings and small records ask for them: 16 to 512 bytes (the pools' range).
constexpr uint32_t kSizes[] = {16, 24, 32, 48, 64, 96, 128, 200, 256, 384, 512};
constexpr uint32_t kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

struct PoolAllocator {
    static void* Alloc(uint32_t size) { return MEMORY_ALLOC(size); }
    static void Free(void* block) { MEMORY_FREE(block); }
};

struct RuntimeAllocator {
    static void* Alloc(uint32_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

// Per iteration one block is freed and one of another size taken in its place; the first byte is
// written so that the block is really handed out.
template <class Allocator>
void Churn(benchmark::State& state)
{
    static const bool pools = (MemoryManager::Init(), true);  // once, before any thread allocates
    benchmark::DoNotOptimize(pools);
    void* live[kLiveBlocks] = {};
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(state.thread_index() + 1);
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t slot = (seed >> 8) % kLiveBlocks;
        Allocator::Free(live[slot]);
        live[slot] = Allocator::Alloc(kSizes[(seed >> 20) % kSizeCount]);
        *static_cast<uint8_t*>(live[slot]) = static_cast<uint8_t>(seed);
        benchmark::DoNotOptimize(live[slot]);
    }
    for (void* block : live) {
        Allocator::Free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PoolChurn(benchmark::State& state)
{
    Churn<PoolAllocator>(state);
}

// The anchor: the same churn through malloc and free.
void BM_PoolChurn_Anchor(benchmark::State& state)
{
    Churn<RuntimeAllocator>(state);
}

}  // namespace

BENCHMARK(BM_PoolChurn)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PoolChurn_Anchor)->Threads(1)->Threads(8)->UseRealTime();
