// The per-frame animation steps of layer elements: speed types, wrapping, and no step at game speed 0.
#include "Files/Room/Room_Layers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LayerAnimation, BackgroundAndSpriteImagesAdvanceByTheirSpeedType)
{
    struct Case {
        float index;
        float speed;
        int32_t speedType;
        double fps;
        float expected;
    };
    const Case background[] = {
        {0.0f, 2.0f, 1, 0.0, 2.0f},     // per game frame, even at game speed 0
        {0.0f, 30.0f, 0, 60.0, 0.5f},   // per second
        {1.0f, 30.0f, 0, 0.0, 1.0f},    // per second at game speed 0: still
        {3.5f, 1.0f, 1, 60.0, 0.5f},    // past the end: one wrap
        {0.0f, -0.5f, 1, 60.0, 3.5f},   // below 0: one wrap
    };
    for (const Case& c : background) {
        EXPECT_FLOAT_EQ(Layer_AdvanceBackgroundImage(c.index, c.speed, c.speedType, c.fps, 4), c.expected)
            << c.index << " " << c.speed << " " << c.fps;
    }
    EXPECT_FLOAT_EQ(Layer_AdvanceSpriteImage(0.0f, 30.0f, 0, 0.5f, 60.0, 4), 0.25f);
    EXPECT_FLOAT_EQ(Layer_AdvanceSpriteImage(0.0f, 2.0f, 1, 1.0f, 60.0, 4), 2.0f);
    EXPECT_FLOAT_EQ(Layer_AdvanceSpriteImage(1.0f, 2.0f, 1, 1.0f, 0.0, 4), 1.0f) << "nothing at game speed 0";
}

TEST(LayerAnimation, TilemapFramesNeverDivideByZero)
{
    // 100 ms frames at 10 game frames per second: one tile-set frame per game frame.
    EXPECT_DOUBLE_EQ(Layer_AdvanceTilemapFrame(2.0, 100000, 10.0, 4), 3.0);
    EXPECT_DOUBLE_EQ(Layer_AdvanceTilemapFrame(3.5, 100000, 10.0, 4), 0.5);
    struct Case {
        int64_t frameTime;
        double fps;
        int32_t frames;
    };
    for (const Case& c : {Case{0, 60.0, 4}, Case{-5, 60.0, 4}, Case{100000, 0.0, 4}, Case{100000, 60.0, 0}}) {
        double position = Layer_AdvanceTilemapFrame(1.25, c.frameTime, c.fps, c.frames);
        EXPECT_TRUE(std::isfinite(position));
        EXPECT_DOUBLE_EQ(position, 1.25);
    }
}

}  // namespace
