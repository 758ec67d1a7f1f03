// The splash image fitted into the back buffer without distortion.
#include "Win32/Splash.h"

#include <gtest/gtest.h>

namespace {

struct SplashCase {
    float backWidth, backHeight, imageWidth, imageHeight;
    SplashRect expected;
};

TEST(Splash, FittedWithBarsOnTheLongerSide)
{
    const SplashCase cases[] = {
        {800, 600, 400, 400, {100, 0, 700, 600}},    // bars left and right
        {800, 600, 1600, 400, {0, 200, 800, 400}},   // bars above and below
        {800, 600, 400, 300, {0, 0, 800, 600}},      // same ratio: the whole buffer
    };
    for (const SplashCase& c : cases) {
        SplashRect rect = Win32_FitSplash(c.backWidth, c.backHeight, c.imageWidth, c.imageHeight);
        EXPECT_NEAR(rect.left, c.expected.left, 0.01f);
        EXPECT_NEAR(rect.top, c.expected.top, 0.01f);
        EXPECT_NEAR(rect.right, c.expected.right, 0.01f);
        EXPECT_NEAR(rect.bottom, c.expected.bottom, 0.01f);
    }
}

}  // namespace
