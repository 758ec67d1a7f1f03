// Pacing: slice budgets from the target frame time and the frame, and the collector thread's waits and sleeps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCState.h"

namespace {

class PacingTest : public testing::Test {
protected:
    void SetUp() override { GCPacing_Reset(); }
    void TearDown() override
    {
        GC_GetState().targetFrameTime = GC_DEFAULT_TARGET_FRAME_TIME;
        GC_SetFramePacing(GC_DEFAULT_GAME_SPEED, 0);
        GCPacing_Reset();
    }
};

TEST_F(PacingTest, SliceBudgets)
{
    struct Case {
        int64_t target;
        double speed;
        int64_t frameStart;
        int64_t now;
        int64_t expected;
    };
    const Case cases[] = {
        {100, 60.0, 0, 5000, 100},            // a target is taken as it is
        {0, 60.0, 1000, 2000, 0},
        {-300, 60.0, 0, 5000, 300},           // negative without a frame start: its magnitude
        {-300, 50.0, 1000, 6000, 13000},      // 20000 - 5000 used - 2000 kept for presenting
        {-300, 50.0, 1000, 20000, 300},       // the frame is nearly over: at least the magnitude
        {-300, 0.0, 1000, 2000, 300},         // no speed: no frame length to go by
    };
    for (const Case& c : cases) {
        GC_GetState().targetFrameTime = c.target;
        GC_SetFramePacing(c.speed, c.frameStart);
        EXPECT_EQ(GCPacing_SliceBudget(c.now), c.expected) << c.target << " " << c.now;
    }
}

TEST_F(PacingTest, AnOverrunShortensTheNextBudgetFromTheFrame)
{
    GC_GetState().targetFrameTime = -300;
    GC_SetFramePacing(50.0, 1000);
    GCPacing_NoteSliceEnd(6000, 13000, 6000 + 13000 + 4000);
    EXPECT_EQ(GCPacing_SliceBudget(6000), 9000);
    GCPacing_NoteSliceEnd(6000, 100, 6050);  // on time: no lateness
    EXPECT_EQ(GCPacing_SliceBudget(6000), 13000);
}

TEST_F(PacingTest, MinimumWorkFollowsAllocationSmoothly)
{
    GCPacing_Reset();
    EXPECT_EQ(GCPacing_MinimumEntries(1000), 60);  // 1000 new objects x 3 x 0.02
    EXPECT_EQ(GCPacing_MinimumEntries(1000), 58);  // nothing new: the figure decays by 2 %
    EXPECT_EQ(GCPacing_MinimumEntries(500), 57);   // fewer objects count as none new
}

TEST_F(PacingTest, CollectorThreadWaits)
{
    struct Case {
        int64_t now;
        int64_t previousNow;
        bool pending;
        double speed;
        int64_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {100000, 90000, false, 60.0, 16666},   // idle: one frame
        {100000, 95000, true, 60.0, 5000},     // a batch waits: come back as soon as last time
        {100000, 50000, true, 60.0, 16666},    // ... but not later than a frame
        {100000, 0, false, 1.5, 40000},        // below 2 fps a frame is a second: capped
        {100000, 0, false, 0.0, 40000},
        {100000, 0, false, nan, 40000},
        {100000, 0, false, 1e12, 1},
        {100000, 200000, true, 60.0, 0},       // a clock that went back gives no negative wait
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GCPacing_ThreadWait(c.now, c.previousNow, c.pending, c.speed), c.expected) << c.speed;
    }
}

TEST_F(PacingTest, CollectorThreadSleepsFallFastAndRiseSlowly)
{
    struct Case {
        int64_t previous;
        int64_t remaining;
        int64_t expected;
    };
    const Case cases[] = {
        {0, 10000, 200},        // rising: 2 % of the way to what is left
        {5000, 10000, 5100},
        {8000, 10000, 7000},    // above 70 % of what is left: falls to it at once
        {1000, -500, 0},        // past the deadline: no sleep
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GCPacing_ThreadSleep(c.previous, c.remaining), c.expected) << c.previous << " " << c.remaining;
    }
}

}  // namespace
