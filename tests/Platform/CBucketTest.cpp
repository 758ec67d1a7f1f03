// Tests of CBucket on private pools: page layout, element order, ownership checks, free-list checking and pages given back.
#include "Platform/CBucket.h"

#include <windows.h>

#include "Platform/MemoryManager.h"
#include "Harness/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Drives element pools through allocating, freeing and giving pages back, and reads raw addresses
// and counts to see how a page is divided. The pool's last template argument decides whether it is
// registered: an unregistered pool checks that an element is its own, while a registered one can
// be found from an element's address through the manager. The corrupt free list is tried in a
// child process, because the check is expected to end the process that runs it.
TEST(CBucketTest, FreshPageHandsOutItsHighestElementFirst)
{
    CBucket<8, 131072, false> bucket;
    // 131072 / 8 is 16384, so one element's worth of the page is never handed out.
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
    // Sixteen thousand steps of exactly 8 bytes leave no gap: first and last lie 16382 elements
    // apart.
    EXPECT_EQ(highest - previous, uint64_t{16382} * 8) << "the first element was the 16383rd";
    EXPECT_EQ(bucket.GetFreeCount(), 0);
    // The first page is used up, so this allocation needs a second one, which then has 16383 - 1
    // elements left.
    void* nextPage = bucket.Alloc(false);
    EXPECT_NE(nextPage, nullptr);
    EXPECT_EQ(bucket.GetFreeCount(), 16382);
}

TEST(CBucketTest, ElementsAreAlignedAndPageFillShowsThrough)
{
    CBucket<64, 4096, false> bucket;
    auto* element = static_cast<unsigned char*>(bucket.Alloc(false));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 64, 0u);
    // Without clearing, a new element still shows the page's fill. Bytes 0 to 7 are skipped
    // because the free-list link overwrote them.
    for (int i = 8; i < 64; ++i) {
        ASSERT_EQ(element[i], CBucketBase::kPageFill) << "byte " << i << " past the free-list link";
    }
    // Dirtying the element first proves that the zeros below come from Alloc(true). The same
    // address returns because the last element freed is the first handed out.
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
    // Aligned as a real element would be, so alignment alone can't give it away.
    alignas(16) unsigned char foreign[16] = {};
    EXPECT_FALSE(bucket.FreeElement(foreign));
    EXPECT_EQ(bucket.GetUsedCount(), 1);
    EXPECT_TRUE(bucket.FreeElement(element));
    EXPECT_EQ(bucket.GetUsedCount(), 0);
    // One page of 4096 bytes holds 255 elements of 16, which makes 4080 free bytes.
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
    // An allocation may take one element from the free bytes or add a whole new page to them, so
    // the two changes are compared with each other and not with a fixed number.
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
    // Gives the pool a page of its own, so the foreign element is judged against a real page.
    bucket.Alloc(false);
    alignas(16) static unsigned char outside[16];
    bucket.FreeElement(outside);  // a registered pool trusts its caller
    // The process should end here with code 1; reaching the return would give the parent 0 and
    // fail its test.
    bucket.CheckFreeList();
    return 0;
}

TEST(CBucketTest, CheckFreeListStopsOnAnElementOutsideEveryPage)
{
    ChildResult result = TestChild_Run("CorruptFreeListStops");
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    EXPECT_NE(result.output.find("corrupt"), std::string::npos) << result.output;
}

// Whether the system page holding address is committed memory.
bool Committed(const void* address)
{
    // VirtualQuery returns the number of bytes it wrote, 0 on failure, so a failed query counts as
    // not committed.
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(address, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT;
}

TEST(CBucketTest, ReleaseGivesBackTheMemoryOfWhollyFreePagesAndWakesThemWhenNeeded)
{
    // Registered and with pages of several system pages, as the manager's own pools are.
    using Pool = CBucket<64, 65536, true>;
    Pool bucket;
    constexpr int kPerPage = Pool::kElementsPerPage;
    std::vector<void*> elements;
    // A page has 65536 / 64 - 1 = 1023 elements, so 3069 allocations fill three pages, each page a
    // run of 1023 in the vector.
    for (int i = 0; i < 3 * kPerPage; ++i) {
        elements.push_back(bucket.Alloc(false));
    }
    void* live = elements[kPerPage + kPerPage / 2];  // an element in the middle of the second page
    for (void* element : elements) {
        if (element != live) {
            ASSERT_TRUE(bucket.FreeElement(element));
        }
    }
    const uint64_t freeBytes = bucket.GetBytesFree();
    const uint64_t given = bucket.ReleaseFreePages();
    // A resting page may keep a little memory committed; the bound allows just under 8192 bytes a
    // page, so more than 114688 must come back.
    EXPECT_GT(given, uint64_t{2} * 65536 - 2 * 8192) << "nearly all of the two wholly free pages";
    EXPECT_LE(given, uint64_t{2} * 65536);
    EXPECT_EQ(bucket.GetRestingPageCount(), 2);
    EXPECT_EQ(bucket.GetFreeCount(), kPerPage - 1) << "only the live element's page hands out elements";
    EXPECT_EQ(bucket.GetBytesFree(), freeBytes) << "resting elements still count as the pool's free bytes";
    EXPECT_EQ(bucket.GetUsedCount(), 1);
    // The middle of the page is probed, since the part that stays committed may lie at its edge.
    EXPECT_FALSE(Committed(elements[kPerPage / 2])) << "a resting page's memory went back to the system";
    EXPECT_FALSE(Committed(elements[2 * kPerPage + kPerPage / 2]));
    EXPECT_TRUE(Committed(live));
    EXPECT_EQ(MemoryManager::FindPool(elements.front()), &bucket) << "a resting page stays the pool's";
    bucket.CheckFreeList();  // the free list holds only elements of working pages
    EXPECT_EQ(bucket.ReleaseFreePages(), 0u) << "nothing more to give back while the element lives";

    // Past the working page's elements the pool wakes its resting pages before it makes a new one.
    std::vector<void*> again;
    // 3068 allocations and the one live element fill the three pages exactly; a fourth page would
    // show up as free elements below.
    for (int i = 0; i < 3 * kPerPage - 1; ++i) {
        // Alternating the flag sends both cleared and uncleared allocations through the woken
        // pages.
        auto* element = static_cast<unsigned char*>(bucket.Alloc(i % 2 == 0));
        ASSERT_NE(element, nullptr);
        element[63] = 0x5A;  // every element is writable memory again
        again.push_back(element);
    }
    EXPECT_EQ(bucket.GetRestingPageCount(), 0);
    EXPECT_EQ(bucket.GetFreeCount(), 0);
    for (void* element : again) {
        ASSERT_EQ(MemoryManager::FindPool(element), &bucket);
        ASSERT_TRUE(bucket.FreeElement(element));
    }
    ASSERT_TRUE(bucket.FreeElement(live));
    bucket.CheckFreeList();
    // With the live element gone the middle page can rest as well, so more comes back than the
    // first time.
    EXPECT_GT(bucket.ReleaseFreePages(), given) << "all three pages rest";
    EXPECT_EQ(bucket.GetRestingPageCount(), 3);
}
