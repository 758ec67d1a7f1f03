// Hooked input's frame timer: one frame at the paced rate, never a division by zero.
#include "Win32/HookedInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(HookedInput, FrameTimerDueTimeIsOneFrameAndNeverDividesByZero)
{
    EXPECT_EQ(Win32_FrameDueTime(30.0), -333333);
    EXPECT_EQ(Win32_FrameDueTime(60.0), -166666);
    // No usable rate: the timer still fires at the fallback rate instead of at once or never.
    for (double rate : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(Win32_FrameDueTime(rate), -333333) << rate;
    }
}

}  // namespace
