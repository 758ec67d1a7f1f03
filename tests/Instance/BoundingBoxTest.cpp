// Bounding boxes from the collision sprite with scale, angle, nine-slice settings and whole-pixel mode.
#include <gtest/gtest.h>

#include <cmath>

#include "Harness/InstanceTestSupport.h"
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Compares the box an instance computes with edges worked out by hand, for plain, masked,
// nine-slice and missing sprites. Setters for position, scale, angle and mask only mark the box as
// stale; UpdateBoundingBox then recomputes it from the collision sprite and clears the mark. The
// global g_bIntegerCollision picks between edges one past the last pixel and inclusive whole-pixel
// edges. It outlives a single test, so cases that turn it on must leave it off again.
class BoundingBoxTest : public InstanceTest {};

// One row of the table: the image settings and mode to apply, then the expected edges for a 32 x
// 32 sprite with its origin in the middle, placed at (100, 100).
struct BoxCase {
    float xscale;
    float yscale;
    float angle;
    bool wholePixel;
    float left;
    float top;
    float right;
    float bottom;
};

// An unscaled box reaches 16 pixels each way, giving 84 to 116. Doubling the x scale doubles that
// reach to 32, giving 68 to 132.
TEST_F(BoundingBoxTest, BoxFollowsScaleAngleAndMode)
{
    // Distance from the centre to a corner, about 22.63. At 45 degrees the corners point along the
    // axes, so this is the reach of the turned box. Whole-pixel mode turns 77.37 into 77 and
    // 122.63 into 122, while an exact 116 becomes 115.
    const float half = 16.0f * std::sqrt(2.0f);
    const BoxCase cases[] = {
        {1, 1, 0, false, 84, 84, 116, 116},
        {1, 1, 0, true, 84, 84, 115, 115},
        {2, 1, 0, false, 68, 84, 132, 116},
        {2, 0.5f, 0, true, 68, 92, 131, 107},
        {-1, 1, 0, false, 84, 84, 116, 116},  // mirrored: edges swapped into order
        {1, -2, 0, false, 84, 68, 116, 132},
        {0.5f, 0.5f, 0, false, 92, 92, 108, 108},
        {1, 1, 90, false, 84, 84, 116, 116},
        {1, 1, 180, true, 84, 84, 115, 115},
        {1, 1, 45, false, 100 - half, 100 - half, 100 + half, 100 + half},
        {1, 1, 45, true, 77, 77, 122, 122},
        {2, 1, 90, false, 84, 68, 116, 132},  // turned a quarter: the wide side stands up
    };
    int32_t sprite = AddSquareSprite();
    AddObject(0, "boxed", OBJECT_FLAGS_INITIAL, sprite);
    for (const BoxCase& c : cases) {
        // The last row uses false, so the loop also leaves the global mode switched off for later
        // tests.
        g_bIntegerCollision = c.wholePixel;
        CInstance* instance = MakeInstance(100, 100, 0);
        instance->SetImageXScale(c.xscale);
        instance->SetImageYScale(c.yscale);
        instance->SetImageAngle(c.angle);
        instance->UpdateBoundingBox(true);
        // A small tolerance is needed because the rotated corners come from sine and cosine in
        // floating point.
        EXPECT_NEAR(instance->bbox[BOX_LEFT], c.left, 1e-3) << c.xscale << " " << c.yscale << " " << c.angle;
        EXPECT_NEAR(instance->bbox[BOX_TOP], c.top, 1e-3) << c.xscale << " " << c.yscale << " " << c.angle;
        EXPECT_NEAR(instance->bbox[BOX_RIGHT], c.right, 1e-3) << c.xscale << " " << c.yscale << " " << c.angle;
        EXPECT_NEAR(instance->bbox[BOX_BOTTOM], c.bottom, 1e-3) << c.xscale << " " << c.yscale << " " << c.angle;
        EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    }
}

TEST_F(BoundingBoxTest, BoxIsLazyAndUsesTheMaskSprite)
{
    int32_t sprite = AddSquareSprite(SPRITE_COLLISION_PRECISE);
    // Sprite edges are inclusive: columns 2 to 9 and rows 4 to 13, with the origin at the top
    // left.
    int32_t mask = AddSprite(2, 4, 9, 13, 0, 0);
    AddObject(0, "masked", OBJECT_FLAGS_INITIAL, sprite);
    CInstance* instance = MakeInstance(100, 100, 0);
    instance->UpdateBoundingBox(true);
    EXPECT_EQ(instance->bbox[BOX_LEFT], 84.0f);
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_PRECISE_SHAPE));
    instance->SetPosition(10, 20);
    EXPECT_EQ(instance->bbox[BOX_LEFT], 84.0f);  // only flagged until asked for
    // The mask replaces the drawn sprite for collision. At (10, 20) its left edge is 10 + 2 = 12
    // and its right edge is 10 + 9 + 1 = 20, one past the last column.
    instance->SetMaskIndex(mask);
    instance->UpdateBoundingBox(true);
    EXPECT_EQ(instance->bbox[BOX_LEFT], 12.0f);
    EXPECT_EQ(instance->bbox[BOX_TOP], 24.0f);
    EXPECT_EQ(instance->bbox[BOX_RIGHT], 20.0f);
    EXPECT_EQ(instance->bbox[BOX_BOTTOM], 34.0f);
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_PRECISE_SHAPE));  // the mask collides by rectangle
}

TEST_F(BoundingBoxTest, NoSpriteGivesAPointBox)
{
    CInstance* instance = MakeInstance(7, 9, 0);
    // Set by hand so that the update has something to clear; a box without a sprite must not keep
    // a precise shape from earlier.
    instance->instanceFlags |= INSTANCE_FLAG_PRECISE_SHAPE;
    instance->UpdateBoundingBox(true);
    EXPECT_EQ(instance->bbox[BOX_LEFT], 7.0f);
    EXPECT_EQ(instance->bbox[BOX_RIGHT], 7.0f);
    EXPECT_EQ(instance->bbox[BOX_TOP], 9.0f);
    EXPECT_EQ(instance->bbox[BOX_BOTTOM], 9.0f);
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_PRECISE_SHAPE));
    // The point box still has a position, but it never counts as a hit, neither at that very point
    // nor inside a surrounding rectangle.
    EXPECT_FALSE(instance->CollisionPoint(7, 9, false));
    EXPECT_FALSE(instance->CollisionRectangle(0, 0, 20, 20, false));
}

// With nine-slice on, only the middle part stretches. The 32-pixel sprite at scale 2 is 64 wide,
// so the right edge lands on 64, while column 4 lies in the 8-pixel border and stays at 4.
TEST_F(BoundingBoxTest, NineSliceKeepsBordersAtPixelSize)
{
    int32_t index = AddSprite(4, 0, 31, 31, 0, 0);
    CSprite* sprite = Sprite_Get(index);
    auto* settings = new CNineSliceData();
    settings->left = settings->right = settings->top = settings->bottom = 8;
    settings->enabled = 1;
    sprite->SetNineSlice(settings);
    AddObject(0, "panel", OBJECT_FLAGS_INITIAL, index);
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetImageXScale(2.0f);
    instance->UpdateBoundingBox(true);
    EXPECT_EQ(instance->bbox[BOX_LEFT], 4.0f);  // inside the left border: not stretched
    EXPECT_EQ(instance->bbox[BOX_RIGHT], 64.0f);
    // The sprite reads this same settings object, so the switch takes effect without another
    // SetNineSlice. Plain scaling then gives 4 x 2 = 8.
    settings->enabled = 0;
    // Editing the settings bypasses the instance's setters, so the box must be marked stale by
    // hand or the old edges would remain.
    instance->MarkBoxDirtyAndMoved();
    instance->UpdateBoundingBox(true);
    EXPECT_EQ(instance->bbox[BOX_LEFT], 8.0f);
}

TEST_F(BoundingBoxTest, IntegerModeNineSliceBoxesAreInclusive)
{
    int32_t index = AddSprite(4, 0, 31, 31, 0, 0);
    auto* settings = new CNineSliceData();
    settings->left = settings->right = settings->top = settings->bottom = 8;
    settings->enabled = 1;
    Sprite_Get(index)->SetNineSlice(settings);
    AddObject(0, "panel", OBJECT_FLAGS_INITIAL, index);
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetImageXScale(2.0f);
    g_bIntegerCollision = true;
    instance->MarkBoxDirtyAndMoved();
    instance->UpdateBoundingBox(true);
    // Pixels 4..63 across and 0..31 down: the last pixel of each side, not one past it.
    EXPECT_EQ(instance->bbox[BOX_LEFT], 4.0f);
    EXPECT_EQ(instance->bbox[BOX_RIGHT], 63.0f);
    EXPECT_EQ(instance->bbox[BOX_BOTTOM], 31.0f);
    // Turned a quarter: the 60 x 32 pixels stand upright above the origin, again inclusive.
    instance->SetImageAngle(90.0f);
    instance->UpdateBoundingBox(true);
    EXPECT_EQ(instance->bbox[BOX_LEFT], 0.0f);
    EXPECT_EQ(instance->bbox[BOX_RIGHT], 31.0f);
    EXPECT_EQ(instance->bbox[BOX_TOP], -64.0f);
    EXPECT_EQ(instance->bbox[BOX_BOTTOM], -5.0f);
    g_bIntegerCollision = false;
}

TEST_F(BoundingBoxTest, NonFiniteBoxRaisesTheInvalidBoundError)
{
    int32_t sprite = AddSquareSprite();
    AddObject(0, "lost", OBJECT_FLAGS_INITIAL, sprite);
    CInstance* named = MakeInstance(0, 0, 0);
    // There is no object 12, so the error has no name to print, and the sprite must be assigned
    // directly to give the instance a box at all.
    CInstance* unnamed = MakeInstance(0, 0, 12);
    unnamed->SetSpriteIndex(sprite);
    ScriptErrorCapture errors;
    named->SetPosition(std::nanf(""), 0);
    named->UpdateBoundingBox(true);
    // The NaN x spoils both the left and the right edge, yet a single update reports one error.
    ASSERT_EQ(errors.Errors().size(), 1u);
    // rfind with position 0 acts as a prefix test, leaving the rest of the message open.
    EXPECT_EQ(errors.LastError().rfind("Attempting to set Instance id " + std::to_string(named->id) +
                                           " with Object Index 0 (lost) with invalid bound top",
                                       0),
              0u);
    EXPECT_TRUE(std::isnan(named->bbox[BOX_LEFT]));  // the box stays as computed
    unnamed->SetPosition(INFINITY, 0);
    unnamed->UpdateBoundingBox(true);
    // Here the wording stops before the name of the edge, and the bracketed object name is absent.
    EXPECT_EQ(errors.LastError().rfind("Attempting to set Instance id " + std::to_string(unnamed->id) +
                                           " with Object Index 12 with invalid bound",
                                       0),
              0u);
}

}  // namespace
