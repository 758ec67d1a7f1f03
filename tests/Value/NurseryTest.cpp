// The nursery arena and the recursion guard.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Code/Value/Nursery.h"
#include "Files/Code/Value/RecursionGuard.h"
#include "Harness/ChildProcess.h"

namespace {

// Checks that the arena takes back only its newest block and rewinds to the same address on reset,
// and that the recursion guard finds, removes and counts objects. Arena state is global, so the
// fixture resets it before and after a test. The guard's entries are shared as well, so the tests
// pop what they push. The pop of an unknown object runs in a child process, whose output is
// searched for the report.
class NurseryTest : public testing::Test {
protected:
    void SetUp() override { Nursery_Reset(); }
    void TearDown() override { Nursery_Reset(); }
};

TEST_F(NurseryTest, OnlyTheLastAllocationCanBeGivenBack)
{
    char* first = Nursery_Alloc(10);
    char* second = Nursery_Alloc(20);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(first, 'a', 10);
    Nursery_Free(first);
    char* third = Nursery_Alloc(10);
    // The first block stays in use: the third lies past the second.
    EXPECT_TRUE(third >= second + 20 || third + 10 <= first);
    EXPECT_EQ(first[9], 'a');

    // The third block is the newest, so this free takes effect and the next request of the same
    // size gets the same address.
    Nursery_Free(third);
    EXPECT_EQ(Nursery_Alloc(10), third);
}

TEST_F(NurseryTest, LargeRequestsGetTheirOwnChunkAndStayWritable)
{
    char* small = Nursery_Alloc(16);
    char* large = Nursery_Alloc(100000);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    std::memset(large, 'z', 100000);
    std::memset(small, 's', 16);
    EXPECT_EQ(large[99999], 'z');
    EXPECT_EQ(small[15], 's');
}

TEST_F(NurseryTest, ResetRewindsToTheBaseBlock)
{
    Nursery_Alloc(5000);
    Nursery_Reset();
    char* a = Nursery_Alloc(100);
    Nursery_Reset();
    char* b = Nursery_Alloc(100);
    EXPECT_EQ(a, b);
}

TEST_F(NurseryTest, RefusesNegativeSizes)
{
    EXPECT_EQ(Nursery_Alloc(-1), nullptr);
}

TEST(RecursionGuard, KeepsObjectsInOrderAndFindsThem)
{
    int objects[4];
    int32_t before = RecursionGuard_Count();
    // Pushed out of address order, and popped in another order below, so neither operation may
    // rely on the caller's sequence.
    RecursionGuard_Push(&objects[2]);
    RecursionGuard_Push(&objects[0]);
    RecursionGuard_Push(&objects[3]);
    EXPECT_TRUE(RecursionGuard_Contains(&objects[0]));
    EXPECT_TRUE(RecursionGuard_Contains(&objects[3]));
    EXPECT_FALSE(RecursionGuard_Contains(&objects[1]));
    RecursionGuard_Pop(0, &objects[0]);
    EXPECT_FALSE(RecursionGuard_Contains(&objects[0]));
    RecursionGuard_Pop(0, &objects[2]);
    RecursionGuard_Pop(0, &objects[3]);
    EXPECT_EQ(RecursionGuard_Count(), before);
}

TEST(RecursionGuard, GrowsPastItsFirstCapacity)
{
    int objects[25];
    for (int& object : objects) {
        RecursionGuard_Push(&object);
    }
    for (int& object : objects) {
        EXPECT_TRUE(RecursionGuard_Contains(&object));
    }
    for (int& object : objects) {
        RecursionGuard_Pop(0, &object);
    }
    EXPECT_EQ(RecursionGuard_Count(), 0);
}

TEST_CHILD(PopUnknownObject)
{
    int pushed = 0;
    int other = 0;
    RecursionGuard_Push(&pushed);
    RecursionGuard_Pop(0, &other);
    // Exit code 0 means that the failed pop left both the count and the pushed object as they
    // were.
    return RecursionGuard_Count() == 1 && RecursionGuard_Contains(&pushed) ? 0 : 1;
}

TEST(RecursionGuard, PoppingAnObjectThatIsNotThereIsReportedAndChangesNothing)
{
    ChildResult result = TestChild_Run("PopUnknownObject");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.output.find("This should not happen"), std::string::npos) << result.output;
}

}  // namespace
