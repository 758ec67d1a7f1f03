// Tests of CBucket on private pools: page layout, element order, ownership checks, free-list checking and pages given back.
#include "Platform/CBucket.h"

#include "Platform/MemoryManager.h"
#include "Platform/PoolThreadCache.h"
#include "Harness/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(CBucketTest, FreshPageHandsOutItsHighestElementFirst)
{
    CBucket<8, 131072, false> bucket;
    ASSERT_EQ(bucket.kElementsPerPage, 16383);
    auto previous = reinterpret_cast<uintptr_t>(bucket.Alloc(false));
    EXPECT_EQ(bucket.GetUsedCount(), 1);
    EXPECT_EQ(bucket.GetFreeCount(), 16382);
    const uintptr_t highest = previous;
    for (int i = 1; i < bucket.kElementsPerPage; ++i) {
        const auto next = reinterpret_cast<uintptr_t>(bucket.Alloc(false));
        ASSERT_EQ(next, previous - 8) << "element " << i;
        previous = next;
    }
    EXPECT_EQ(highest - previous, uint64_t{16382} * 8) << "the first element was the 16383rd";
    EXPECT_EQ(bucket.GetFreeCount(), 0);
    void* nextPage = bucket.Alloc(false);
    EXPECT_NE(nextPage, nullptr);
    EXPECT_EQ(bucket.GetFreeCount(), 16382);
}

TEST(CBucketTest, ElementsAreAlignedAndPageFillShowsThrough)
{
    CBucket<64, 4096, false> bucket;
    auto* element = static_cast<unsigned char*>(bucket.Alloc(false));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 64, 0u);
    for (int i = 8; i < 64; ++i) {
        ASSERT_EQ(element[i], CBucketBase::kPageFill) << "byte " << i << " past the free-list link";
    }
    std::memset(element, 0x11, 64);
    ASSERT_TRUE(bucket.FreeElement(element));
    auto* cleared = static_cast<unsigned char*>(bucket.Alloc(true));
    ASSERT_EQ(cleared, element);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(cleared[i], 0) << "byte " << i;
    }
}

TEST(CBucketTest, UnregisteredPoolTakesBackOnlyItsOwnElements)
{
    CBucket<16, 4096, false> bucket;
    void* element = bucket.Alloc(false);
    alignas(16) unsigned char foreign[16] = {};
    EXPECT_FALSE(bucket.FreeElement(foreign));
    EXPECT_EQ(bucket.GetUsedCount(), 1);
    EXPECT_TRUE(bucket.FreeElement(element));
    EXPECT_EQ(bucket.GetUsedCount(), 0);
    EXPECT_EQ(bucket.GetBytesFree(), uint64_t{4096 / 16 - 1} * 16);
    bucket.CheckFreeList();  // a healthy free list passes
    EXPECT_EQ(MemoryManager::FindPool(element), nullptr) << "unregistered pages stay out of the page table";
}

TEST(CBucketTest, ManagerPoolsOutsideTheSizeTableHaveTheirShapes)
{
    CValuePool& values = MemoryManager::GetValuePool();
    CStackPool& stacks = MemoryManager::GetStackPool();
    EXPECT_EQ(values.GetElementSize(), 16);
    EXPECT_EQ(values.kElementsPerPage, 65535);
    EXPECT_EQ(stacks.GetElementSize(), 32768);
    EXPECT_EQ(stacks.kElementsPerPage, 31);

    // Signed change of the pooled free bytes and of one pool's free bytes across an allocation.
    int64_t totalBefore = static_cast<int64_t>(MemoryManager::GetBucketBytesFree());
    int64_t stacksBefore = static_cast<int64_t>(stacks.GetBytesFree());
    void* stack = stacks.Alloc(false);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 32768, 0u);
    EXPECT_EQ(static_cast<int64_t>(MemoryManager::GetBucketBytesFree()) - totalBefore,
              static_cast<int64_t>(stacks.GetBytesFree()) - stacksBefore)
        << "the stack pool counts in the pooled free bytes";
    EXPECT_TRUE(stacks.FreeElement(stack));

    totalBefore = static_cast<int64_t>(MemoryManager::GetBucketBytesFree());
    const uint64_t valuesBefore = values.GetBytesFree();
    void* value = values.Alloc(true);
    ASSERT_NE(value, nullptr);
    EXPECT_NE(values.GetBytesFree(), valuesBefore);
    EXPECT_EQ(static_cast<int64_t>(MemoryManager::GetBucketBytesFree()), totalBefore) << "the value pool does not";
    EXPECT_TRUE(values.FreeElement(value));
}

TEST_CHILD(CorruptFreeListStops)
{
    CBucket<16, 4096, true> bucket;
    bucket.Alloc(false);
    alignas(16) static unsigned char outside[16];
    bucket.FreeElement(outside);  // a registered pool trusts its caller
    bucket.CheckFreeList();
    return 0;
}

TEST(CBucketTest, CheckFreeListStopsOnAnElementOutsideEveryPage)
{
    ChildResult result = TestChild_Run("CorruptFreeListStops");
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    EXPECT_NE(result.output.find("corrupt"), std::string::npos) << result.output;
}

TEST(CBucketTest, ReleaseGivesBackWhollyFreePagesAndKeepsPagesWithLiveElements)
{
    // Registered, so its pages are in the manager's page table as the manager's own pools' are.
    using Pool = CBucket<64, 4096, true>;
    Pool bucket;
    constexpr int kPerPage = Pool::kElementsPerPage;
    std::vector<void*> elements;
    for (int i = 0; i < 3 * kPerPage; ++i) {
        elements.push_back(bucket.Alloc(false));
    }
    void* live = elements[kPerPage + 1];  // an element of the second page
    for (void* element : elements) {
        if (element != live) {
            ASSERT_TRUE(bucket.FreeElement(element));
        }
    }
    EXPECT_EQ(bucket.ReleaseFreePages(), uint64_t{2} * (CBucketBase::kPageHeaderBytes + 4096 + 64))
        << "the two wholly free pages, with their headers and the alignment element";
    EXPECT_EQ(bucket.GetFreeCount(), kPerPage - 1) << "only the live element's page is left";
    EXPECT_EQ(bucket.GetUsedCount(), 1);
    EXPECT_EQ(MemoryManager::FindPool(live), &bucket);
    EXPECT_EQ(MemoryManager::FindPool(elements.front()), nullptr) << "a given-back page left the page table";
    EXPECT_EQ(MemoryManager::FindPool(elements.back()), nullptr);
    bucket.CheckFreeList();  // the rebuilt free list holds only elements of kept pages
    EXPECT_EQ(bucket.ReleaseFreePages(), 0u) << "nothing more to give back while the element lives";

    // The pool goes on: its free elements first, then new pages.
    std::vector<void*> again;
    for (int i = 0; i < kPerPage + 1; ++i) {
        again.push_back(bucket.Alloc(true));
        ASSERT_NE(again.back(), nullptr);
        ASSERT_EQ(MemoryManager::FindPool(again.back()), &bucket);
    }
    for (void* element : again) {
        ASSERT_TRUE(bucket.FreeElement(element));
    }
    ASSERT_TRUE(bucket.FreeElement(live));
    EXPECT_EQ(bucket.ReleaseFreePages(), uint64_t{2} * (CBucketBase::kPageHeaderBytes + 4096 + 64));
    EXPECT_EQ(bucket.GetFreeCount(), 0);
}

TEST(CBucketTest, ThreadsForgetTheirPageHintsWhenPagesAreGivenBack)
{
    // Whole pages of the manager's 64-byte class, freed through this thread's cache, which keeps a
    // hint of their pages.
    constexpr int kBlocks = 3 * 8191;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(MemoryManager::Alloc(64, __FILE__, __LINE__, false));
    }
    for (void* block : blocks) {
        MemoryManager::Free(block);
    }
    PoolThreadCache* cache = PoolThreadCache::Current();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->ClassOfElement(blocks.front()), 3);
    ASSERT_GT(MemoryManager::ReleaseFreePages(), 0u);
    int given = 0;
    for (void* block : blocks) {
        if (MemoryManager::FindPool(block) == nullptr) {
            ++given;
            // A stale hint would send a block the system hands out there later into the pool.
            ASSERT_EQ(cache->ClassOfElement(block), -1);
        }
    }
    EXPECT_GT(given, 0);
}
