// Tests of gain ramps: the points along a ramp, jumps, long ramps and the moving list.
#include "KvalTestSupport.h"

#include "KVAL/src/GainRamp.h"

#include <gtest/gtest.h>

namespace {

// Nanoseconds in a millisecond: the time points are in ns, while SetTargetAt takes its duration in
// ms.
constexpr int64_t kMs = 1000000;

struct RampPoint {
    int64_t At;  // ns after the start
    float Value;
    bool Moving;
};

// The list of moving ramps is shared by the whole process, so it is reset on both sides of a test.
class GainRampTest : public testing::Test {
protected:
    void SetUp() override { Kval_ResetForTest(); }
    void TearDown() override { Kval_ResetForTest(); }
};

TEST_F(GainRampTest, RampPassesItsPointsAndLeavesTheListAtTheTarget)
{
    GainRamp ramp;
    ramp.Init(0.2f);
    ramp.SetTargetAt(1.0f, 100.0, 1000);
    EXPECT_EQ(GainRamp::CountMoving(), 1);
    // The ramp covers 0.8 in 100 ms: after 25 ms it stands at 0.2 + 0.8 * 0.25 = 0.4. A time
    // before the start holds the first value, and the ramp counts as finished exactly at 100 ms.
    const RampPoint points[] = {
        {-5 * kMs, 0.2f, true}, {0, 0.2f, true}, {25 * kMs, 0.4f, true},
        {50 * kMs, 0.6f, true}, {100 * kMs, 1.0f, false}, {900 * kMs, 1.0f, false},
    };
    for (const RampPoint& point : points) {
        EXPECT_EQ(ramp.UpdateAt(1000 + point.At), point.Moving) << point.At;
        EXPECT_NEAR(ramp.Get(), point.Value, 1e-5f) << point.At;
    }
    GainRamp::UpdateAllAt(1000 + 100 * kMs);
    EXPECT_EQ(GainRamp::CountMoving(), 0);
    EXPECT_FALSE(ramp.IsListed());
}

TEST_F(GainRampTest, BelowOneMillisecondJumpsAndIsNotListed)
{
    const double times[] = {0.0, 0.5, -20.0};
    for (double ms : times) {
        GainRamp ramp;
        ramp.SetTargetAt(0.25f, ms, 77);
        EXPECT_EQ(ramp.Get(), 0.25f) << ms;
        EXPECT_FALSE(ramp.IsListed()) << ms;
        EXPECT_EQ(GainRamp::CountMoving(), 0) << ms;
    }
}

TEST_F(GainRampTest, RampLongerThanThirtyTwoBitNanosecondsStillMoves)
{
    GainRamp ramp;
    ramp.Init(0.0f);
    // 10000 ms are 10^10 ns, so a 32-bit time difference would wrap; half way, at 5 s, the value
    // must be 0.5.
    ramp.SetTargetAt(1.0f, 10000.0, 0);  // ten seconds: beyond 2^31 ns
    EXPECT_TRUE(ramp.UpdateAt(5000 * kMs));
    EXPECT_NEAR(ramp.Get(), 0.5f, 1e-4f);
}

TEST_F(GainRampTest, RetargetMovesFromTheCurrentValueAndDestroyedRampsLeaveTheList)
{
    GainRamp first;
    {
        GainRamp second;
        first.SetTargetAt(0.0f, 10.0, 0);
        second.SetTargetAt(0.0f, 10.0, 0);
        EXPECT_EQ(GainRamp::CountMoving(), 2);
    }
    EXPECT_EQ(GainRamp::CountMoving(), 1);
    // A new ramp stands at 1, so half of the 10 ms way to 0 gives 0.5.
    GainRamp::UpdateAllAt(5 * kMs);
    EXPECT_NEAR(first.Get(), 0.5f, 1e-5f);
    // The second ramp starts from 0.5 and is half done at 10 ms: 0.5 + 0.5 * 0.5 = 0.75.
    // Retargeting must not list the ramp twice.
    first.SetTargetAt(1.0f, 10.0, 5 * kMs);
    EXPECT_EQ(GainRamp::CountMoving(), 1);
    GainRamp::UpdateAllAt(10 * kMs);
    EXPECT_NEAR(first.Get(), 0.75f, 1e-5f);
}

}  // namespace
