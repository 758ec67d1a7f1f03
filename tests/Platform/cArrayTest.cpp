// Tests of the pointer arrays: resizing keeps or clears slots, and the owning array deletes what it holds.
#include "Files/Platform/cArray.h"
#include "Files/Platform/cOwningArrayDelete.h"
#include "Files/Platform/cOwningArrayFree.h"
#include "Platform/MemoryManager.h"

#include <cstring>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the ids of destroyed elements.
struct Tracked {
    explicit Tracked(int id) : id(id) {}
    ~Tracked() { destroyed.push_back(id); }
    int id;
    // Shared by all elements and listed in the order of their destruction, so the tests can check
    // the order as well as the ids.
    static std::vector<int> destroyed;
};
std::vector<int> Tracked::destroyed;

class ArrayTest : public testing::Test {
protected:
    // The list is static and outlives each test, so ids left by an earlier one are dropped here.
    void SetUp() override { Tracked::destroyed.clear(); }

    // Fills every slot i with a new element of id i.
    static void Fill(cArray<Tracked*>& array, std::vector<Tracked*>* made = nullptr)
    {
        // Overwrites each slot without deleting what it held, so it is meant for arrays whose
        // slots are null. The optional list keeps the pointers for tests that must delete or
        // compare the elements themselves.
        for (uint64_t i = 0; i < array.GetLength(); ++i) {
            array[i] = new Tracked(static_cast<int>(i));
            if (made != nullptr) {
                made->push_back(array[i]);
            }
        }
    }
};

TEST_F(ArrayTest, GrowingAddsNullSlotsAndKeepsElements)
{
    cArray<Tracked*> array;
    EXPECT_EQ(array.GetLength(), 0u);
    EXPECT_EQ(array.GetElements(), nullptr);
    array.SetLength(10);
    for (uint64_t i = 0; i < 10; ++i) {
        EXPECT_EQ(array[i], nullptr);
    }
    std::vector<Tracked*> made;
    Fill(array, &made);
    // Growing from 10 to 12 has to keep the ten pointers and add null only in slots 10 and 11.
    array.SetLength(12);
    ASSERT_EQ(array.GetLength(), 12u);
    for (uint64_t i = 0; i < 10; ++i) {
        EXPECT_EQ(array[i], made[i]);
    }
    EXPECT_EQ(array[10], nullptr);
    EXPECT_EQ(array[11], nullptr);
    // The plain array does not own its elements, so the test deletes them.
    for (Tracked* t : made) {
        delete t;
    }
}

// A plain array only forgets the elements past the new length; an owning one deletes them.
TEST_F(ArrayTest, ShrinkingReleasesTheTail)
{
    // Declared outside the block, so the pointers survive the array and the elements can still be
    // deleted.
    std::vector<Tracked*> made;
    {
        cArray<Tracked*> plain;
        plain.SetLength(12);
        Fill(plain, &made);
        plain.SetLength(10);
        EXPECT_EQ(plain.GetLength(), 10u);
        EXPECT_TRUE(Tracked::destroyed.empty());
        // Growing back must not bring the forgotten pointers into view: slots 10 and 11 read null
        // although their elements are still alive.
        plain.SetLength(12);
        EXPECT_EQ(plain[10], nullptr);
        EXPECT_EQ(plain[11], nullptr);
    }
    // The plain array's destructor has run by now, and it too has left the elements alone.
    EXPECT_TRUE(Tracked::destroyed.empty());
    for (Tracked* t : made) {
        delete t;
    }
    // Drops the twelve ids recorded by the deletes above, so that only the owning array's work is
    // counted below.
    Tracked::destroyed.clear();

    cOwningArrayDelete<Tracked*> owning;
    owning.SetLength(12);
    Fill(owning);
    owning.SetLength(10);
    // Cutting 12 slots to 10 deletes elements 10 and 11, in ascending order.
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{10, 11}));
    EXPECT_EQ(owning.GetLength(), 10u);
    EXPECT_EQ(owning[9]->id, 9);
}

TEST_F(ArrayTest, DeleteElementRefusesMissingSlots)
{
    cOwningArrayDelete<Tracked*> owning;
    EXPECT_FALSE(owning.DeleteElement(0));  // no block
    owning.SetLength(3);
    Fill(owning);
    // With three slots the last index is 2, so 3 is the first one refused, and nothing is
    // destroyed.
    EXPECT_FALSE(owning.DeleteElement(3));
    EXPECT_TRUE(Tracked::destroyed.empty());
    EXPECT_TRUE(owning.DeleteElement(1));
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{1}));
    // The slot is nulled along with the delete, which keeps the repeated call below from
    // destroying the element twice.
    EXPECT_EQ(owning[1], nullptr);
    EXPECT_TRUE(owning.DeleteElement(1));  // an empty slot is fine
    EXPECT_EQ(Tracked::destroyed.size(), 1u);
}

TEST_F(ArrayTest, ClearAndZeroLengthFreeTheBlock)
{
    cOwningArrayDelete<Tracked*> owning;
    owning.SetLength(4);
    Fill(owning);
    owning.SetLength(0);
    EXPECT_EQ(owning.GetLength(), 0u);
    EXPECT_EQ(owning.GetElements(), nullptr);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0, 1, 2, 3}));

    Tracked::destroyed.clear();
    // The array can be used again after its block was freed.
    owning.SetLength(5);
    Fill(owning);
    owning.Clear();
    EXPECT_EQ(owning.GetLength(), 0u);
    EXPECT_EQ(owning.GetElements(), nullptr);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0, 1, 2, 3, 4}));
    // Clearing an empty array does nothing, so the count stays at five.
    owning.Clear();
    EXPECT_EQ(Tracked::destroyed.size(), 5u);
}

// Destroying through the base type still deletes the elements (a live room table being torn down).
TEST_F(ArrayTest, OwningArrayDeletesEverythingWhenDestroyed)
{
    cArray<Tracked*>* array = new cOwningArrayDelete<Tracked*>();
    array->SetLength(6);
    Fill(*array);
    // Copying the pointer out and nulling the slot takes the element from the array. Without the
    // null it would be deleted twice, once by the array and once below.
    Tracked* taken = (*array)[2];
    (*array)[2] = nullptr;
    delete array;
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0, 1, 3, 4, 5}));
    delete taken;
}

TEST_F(ArrayTest, TheTextArrayFreesItsTextsThroughTheMemoryManager)
{
    // Texts too large for the pools are guarded blocks, which the statistics count.
    constexpr uint64_t kGuardedTextBytes = 20000;
    // Read before the array exists, to be compared once its destructor has run.
    const int32_t blocksBefore = MemoryManager::GetStatistics().blocks;
    {
        cOwningArrayFree texts;
        EXPECT_FALSE(texts.DeleteElement(0));  // no storage
        texts.SetLength(3);
        for (uint64_t i = 0; i < texts.GetLength(); ++i) {
            // The array frees its texts through the memory manager, so they have to be allocated
            // there too.
            texts[i] = static_cast<char*>(MEMORY_ALLOC(kGuardedTextBytes));
            std::strcpy(texts[i], "particle");
        }
        // Read after filling, so the one block missing below can only be the text that
        // DeleteElement(1) freed.
        const int32_t blocksFilled = MemoryManager::GetStatistics().blocks;
        EXPECT_FALSE(texts.DeleteElement(3));
        EXPECT_TRUE(texts.DeleteElement(1));
        EXPECT_EQ(texts[1], nullptr);
        EXPECT_EQ(MemoryManager::GetStatistics().blocks, blocksFilled - 1);
        EXPECT_STREQ(texts[2], "particle");
    }
    // Text 1 was freed by the call above, and texts 0 and 2 by the array's destructor at the end
    // of the block.
    EXPECT_EQ(MemoryManager::GetStatistics().blocks, blocksBefore);
}

}  // namespace
