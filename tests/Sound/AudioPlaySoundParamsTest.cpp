// What a script's gain, offset and pitch become when they enter the play record, NaN and infinities included.
#include "Files/Sound/Audio_Interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// For a double, min() is the smallest positive normal value, not the most negative one, so a
// clamped pitch stays just above zero.
constexpr double kPitchFloor = std::numeric_limits<double>::min();

TEST(AudioPlaySoundParamsTest, GainOffsetAndPitchAreClampedAndNaNNeverPassesThrough)
{
    struct Case {
        double value;
        double gain;
        double offset;
        double pitch;
    };
    // An offset of exactly -1 is the one negative value kept, and NaN becomes -1 too; -0.5 and
    // negative infinity go to 0. Positive infinity passes through all three clamps, as there is no
    // upper limit.
    const Case cases[] = {
        {kNaN, 0.0, -1.0, kPitchFloor},
        {-1.0, 0.0, -1.0, kPitchFloor},
        {-0.5, 0.0, 0.0, kPitchFloor},
        {0.0, 0.0, 0.0, kPitchFloor},
        {2.5, 2.5, 2.5, 2.5},
        {-kInf, 0.0, 0.0, kPitchFloor},
        {kInf, kInf, kInf, kInf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioPlaySoundParams::ClampGain(c.value), c.gain) << c.value;
        EXPECT_EQ(AudioPlaySoundParams::ClampOffset(c.value), c.offset) << c.value;
        EXPECT_EQ(AudioPlaySoundParams::ClampPitch(c.value), c.pitch) << c.value;
    }
}

}  // namespace
