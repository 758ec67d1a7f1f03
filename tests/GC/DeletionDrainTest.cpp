// The frame wait's drain of emptied object shells: kinds in order, heads first, the clock read every 8 deletions, the budget kept.
#include <gtest/gtest.h>

#include <optional>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/ScopedHook.h"
#include "GCFixture.h"

namespace {

// Every clock read costs 10 microseconds of the test clock.
int64_t g_now = 0;
int g_reads = 0;

int64_t ReadClock()
{
    ++g_reads;
    g_now += 10;
    return g_now;
}

void NoSleep(int64_t, bool) {}

const TimeTestHook kClock{ReadClock, NoSleep};

// Pushes count tracked shells onto the kind's free list (as the collector leaves them).
void Queue(int32_t kind, int count)
{
    GCObjectFreeList& list = g_GCFreeLists[kind];
    for (int i = 0; i < count; ++i) {
        KVObjectBase* shell = new TrackedObject();
        GCRegistry_Release(&g_GCRegistry, shell);
        shell->freeNext = list.head;
        shell->freePrevious = nullptr;
        (list.head != nullptr ? list.head->freePrevious : list.tail) = shell;
        list.head = shell;
    }
}

int Length(int32_t kind)
{
    int n = 0;
    for (KVObjectBase* shell = g_GCFreeLists[kind].head; shell != nullptr; shell = shell->freeNext) {
        ++n;
    }
    return n;
}

class DeletionDrainTest : public GCTest {
protected:
    void SetUp() override
    {
        GCTest::SetUp();
        GC_DrainObjectFreeLists();
        g_now = 0;
        g_reads = 0;
        TrackedObject::s_deleted = 0;
        m_clock.emplace(&Time_SetTestHook, &kClock);
    }
    void TearDown() override
    {
        m_clock.reset();
        GC_DrainObjectFreeLists();
        GCTest::TearDown();
    }

    std::optional<ScopedHook<const TimeTestHook*>> m_clock;
};

TEST_F(DeletionDrainTest, StopsAtTheFirstClockReadPastTheBudgetAndKeepsTheRest)
{
    Queue(OBJECT_KIND_STRUCT, 20);
    Queue(OBJECT_KIND_ACCESSOR, 20);
    // Reads after deletions 8, 16 and 24 see 10, 20 and 30 microseconds spent.
    EXPECT_EQ(GC_DeleteQueuedObjects(25), 0);
    EXPECT_EQ(TrackedObject::s_deleted, 24);
    EXPECT_EQ(g_reads, 1 + 3);
    EXPECT_EQ(Length(OBJECT_KIND_STRUCT), 0);
    EXPECT_EQ(Length(OBJECT_KIND_ACCESSOR), 16);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_ACCESSOR].head->freePrevious, nullptr);
}

TEST_F(DeletionDrainTest, EmptiesEveryQueueWithinABudgetAndAnswersWhatIsLeft)
{
    Queue(OBJECT_KIND_STRUCT, 5);
    Queue(OBJECT_KIND_PROPERTY, 4);
    // Reads: at the start, after the 8th deletion and at the end: 20 spent.
    EXPECT_EQ(GC_DeleteQueuedObjects(1000), 980);
    EXPECT_EQ(TrackedObject::s_deleted, 9);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_STRUCT].head, nullptr);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_STRUCT].tail, nullptr);
    EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_PROPERTY].tail, nullptr);
}

}  // namespace
