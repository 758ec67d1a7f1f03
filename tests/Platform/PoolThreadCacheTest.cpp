// Tests of the per-thread pool caches: the pools' accounting, blocks crossing threads, the drain at thread end and the corruption check.
#include "Platform/PoolThreadCache.h"

#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"
#include "Harness/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A size of the 512-byte class, which nothing else in a test process asks for between the steps.
constexpr uint64_t kRareSize = 400;
// More blocks than a cache keeps, so that a thread both refills and drains.
constexpr int kManyBlocks = 3 * PoolThreadCache::kCapacity + 5;

void* Take(uint64_t size)
{
    return MemoryManager::Alloc(size, __FILE__, __LINE__, false);
}

struct Churn {
    std::vector<void*> blocks;
    bool freeThem = true;
};

// Takes kManyBlocks blocks of the rare size and, when asked, frees them again.
int TakeAndMaybeFree(void* argument)
{
    auto* churn = static_cast<Churn*>(argument);
    for (int i = 0; i < kManyBlocks; ++i) {
        churn->blocks.push_back(Take(kRareSize));
    }
    if (churn->freeThem) {
        for (void* block : churn->blocks) {
            MemoryManager::Free(block);
        }
    }
    return 0;
}

void RunOnThread(Churn* churn)
{
    Thread thread;
    ASSERT_TRUE(thread.Start(&TakeAndMaybeFree, churn, "churn", Thread::kPriorityNormal));
    thread.Join();
}

}  // namespace

// A block in a cache counts as free: used and free move by one with each Alloc and Free, and the
// freed block is the next one handed out.
TEST(PoolThreadCacheTest, CachedBlocksCountAsFreeAndComeBackFirst)
{
    void* block = Take(kRareSize);
    CBucketBase* pool = MemoryManager::FindPool(block);
    ASSERT_NE(pool, nullptr);
    const int used = pool->GetUsedCount();
    const int free = pool->GetFreeCount();
    MemoryManager::Free(block);
    EXPECT_EQ(pool->GetUsedCount(), used - 1);
    EXPECT_EQ(pool->GetFreeCount(), free + 1);
    EXPECT_EQ(pool->GetBytesFree(), static_cast<uint64_t>(free + 1) * 512u);
    EXPECT_EQ(Take(kRareSize), block);
    EXPECT_EQ(pool->GetUsedCount(), used);
    MemoryManager::Free(block);
}

// A thread that ends gives its cache back whole: nothing it freed stays in a cache, and the pool
// counts every block free again.
TEST(PoolThreadCacheTest, AnEndingThreadDrainsItsCache)
{
    void* probe = Take(kRareSize);
    CBucketBase* pool = MemoryManager::FindPool(probe);
    MemoryManager::Free(probe);
    const int32_t cachedBefore = PoolThreadCache::CachedCount(pool);
    const int usedBefore = pool->GetUsedCount();
    Churn churn;
    RunOnThread(&churn);
    EXPECT_EQ(PoolThreadCache::CachedCount(pool), cachedBefore);
    EXPECT_EQ(pool->GetUsedCount(), usedBefore);
}

// Blocks taken on one thread and freed on another are whole, counted and handed out again by the
// freeing thread.
TEST(PoolThreadCacheTest, BlocksFreedOnAnotherThreadAreReused)
{
    Churn churn;
    churn.freeThem = false;
    RunOnThread(&churn);
    ASSERT_EQ(churn.blocks.size(), static_cast<size_t>(kManyBlocks));
    CBucketBase* pool = MemoryManager::FindPool(churn.blocks.front());
    ASSERT_NE(pool, nullptr);
    const int usedBefore = pool->GetUsedCount();
    for (void* block : churn.blocks) {
        std::memset(block, 0x5A, kRareSize);
        MemoryManager::Free(block);
    }
    EXPECT_EQ(pool->GetUsedCount(), usedBefore - kManyBlocks);
    void* again = Take(kRareSize);
    EXPECT_EQ(again, churn.blocks.back()) << "the last block freed here comes back first";
    MemoryManager::Free(again);
    pool->CheckFreeList();  // every element, cached or shared, lies on a page
}

TEST_CHILD(CorruptCachedElementStops)
{
    void* block = Take(kRareSize);
    CBucketBase* pool = MemoryManager::FindPool(block);
    MemoryManager::Free(block);
    // The freed block's link now points outside every page, as a write after free would leave it.
    alignas(16) static unsigned char outside[512];
    void* bogus = outside;
    std::memcpy(block, &bogus, sizeof bogus);
    pool->CheckFreeList();
    return 0;
}

TEST(PoolThreadCacheTest, CheckFreeListStopsOnACorruptCachedElement)
{
    ChildResult result = TestChild_Run("CorruptCachedElementStops");
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    EXPECT_NE(result.output.find("corrupt"), std::string::npos) << result.output;
}
