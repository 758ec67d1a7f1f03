// Shape tests of instances: point, rectangle, ellipse, line and instance, on edges, in both modes and with rotated boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Harness/InstanceTestSupport.h"
#include "Harness/OptionsChunk.h"
#include "Files/Option/Options.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Run/Instance/RotatedBox.h"

namespace {

// A 32 x 32 box around (100, 100): left and top 84, right and bottom 116 (115 in whole-pixel mode).
class ShapeTest : public InstanceTest {
protected:
    CInstance* Square(float x = 100, float y = 100, uint32_t collisionKind = SPRITE_COLLISION_RECTANGLE)
    {
        int32_t sprite = AddSquareSprite(collisionKind);
        CInstance* instance = MakeInstance(x, y, 0);
        instance->SetSpriteIndex(sprite);
        return instance;
    }
};

struct PointCase {
    bool wholePixel;
    float x;
    float y;
    bool hit;
};

TEST_F(ShapeTest, PointsOnTheEdges)
{
    const PointCase cases[] = {
        {false, 84, 84, true},       {false, 115.99f, 100, true}, {false, 116, 100, false},
        {false, 83.99f, 100, false}, {false, 100, 116, false},    {true, 115.5f, 100, true},
        {true, 116, 100, false},     {true, 84, 115.9f, true},
    };
    for (const PointCase& c : cases) {
        g_bIntegerCollision = c.wholePixel;
        CInstance* instance = Square();
        EXPECT_EQ(instance->CollisionPoint(c.x, c.y, true), c.hit) << c.wholePixel << " " << c.x << "," << c.y;
    }
}

struct RectangleCase {
    bool wholePixel;
    float x1;
    float y1;
    float x2;
    float y2;
    bool hit;
};

TEST_F(ShapeTest, RectanglesNeedAPixelCentreOutsideWholePixelMode)
{
    const RectangleCase cases[] = {
        {false, 90, 90, 95, 95, true},          // inside
        {false, 95, 110, 90, 90, true},         // corners in any order
        {false, 116, 90, 130, 110, false},      // touches the right edge only
        {false, 115.6f, 90, 120, 110, false},   // overlap holds no pixel centre
        {false, 115.4f, 90, 120, 110, true},    // overlap holds the centre 115.5
        {true, 116, 90, 130, 110, false},       // whole pixels: right edge 115 is the last pixel
        {true, 115, 90, 130, 110, true},
        {false, 0, 0, 84, 84, false},           // touching the top-left corner from outside
    };
    for (const RectangleCase& c : cases) {
        g_bIntegerCollision = c.wholePixel;
        CInstance* instance = Square();
        EXPECT_EQ(instance->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false), c.hit)
            << c.wholePixel << " " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(ShapeTest, EllipsesMissTheCornersTheirBoxesOverlap)
{
    const RectangleCase cases[] = {
        {false, 110, 110, 130, 130, true},   // the corner (116, 116) lies inside the ellipse
        {false, 114, 114, 134, 134, false},  // boxes overlap, the ellipse passes the corner
        {false, 90, 60, 110, 90, true},      // centre beside the box on one axis only
        {false, 116, 90, 116, 110, false},   // flat ellipse: the rectangle test (on the right edge)
        {false, 100, 90, 100, 110, false},   // flat inside: a zero-width rectangle holds no pixel centre
        {true, 100, 90, 100, 110, true},     // whole pixels: it covers the column x = 100
    };
    for (const RectangleCase& c : cases) {
        g_bIntegerCollision = c.wholePixel;
        CInstance* instance = Square();
        EXPECT_EQ(instance->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.hit)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(ShapeTest, LinesAreClippedToTheBox)
{
    const RectangleCase cases[] = {
        {false, 0, 100, 200, 100, true},
        {false, 200, 100, 0, 100, true},    // either direction
        {false, 0, 80, 200, 80, false},     // above
        {false, 0, 100, 84, 100, true},     // ends on the left edge
        {false, 0, 100, 83.9f, 100, false},
        {false, 110, 70, 130, 90, false},   // passes the top-right corner outside
        {false, 80, 120, 120, 80, true},    // diagonal through the centre
        {false, 100, 0, 100, 200, true},    // vertical
        {false, 0, 116, 200, 116, false},   // along the bottom edge (exclusive)
        {true, 0, 115.5f, 200, 115.5f, true},
    };
    for (const RectangleCase& c : cases) {
        g_bIntegerCollision = c.wholePixel;
        CInstance* instance = Square();
        EXPECT_EQ(instance->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.hit)
            << c.wholePixel << " " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(ShapeTest, RotatedRectangleSpritesTestTheTurnedBox)
{
    // Turned by 45 degrees the square is a diamond: |dx| + |dy| <= 22.6 around (100, 100).
    for (bool rotated : {false, true}) {
        CInstance* instance = Square(100, 100, rotated ? SPRITE_COLLISION_ROTATED_RECTANGLE : SPRITE_COLLISION_RECTANGLE);
        instance->SetImageAngle(45.0f);
        EXPECT_EQ(instance->CollisionPoint(80, 80, false), !rotated) << rotated;  // box corner, outside the diamond
        EXPECT_TRUE(instance->CollisionPoint(100, 80, false)) << rotated;
        EXPECT_EQ(instance->CollisionRectangle(79, 79, 81, 81, false), !rotated) << rotated;
        EXPECT_EQ(instance->CollisionEllipse(79, 79, 81, 81, false), !rotated) << rotated;
        EXPECT_EQ(instance->CollisionLine(78, 82, 82, 78, false), !rotated) << rotated;
        EXPECT_TRUE(instance->CollisionLine(78, 78, 122, 122, false)) << rotated;
    }
}

TEST_F(ShapeTest, InstancesTouchingAtAnEdgeDoNotCollide)
{
    struct Case {
        bool wholePixel;
        float otherX;
        bool hit;
    };
    const Case cases[] = {
        {false, 132, false},  // boxes share the edge x = 116
        {false, 131.6f, false},  // overlap [115.6, 116) holds no pixel centre
        {false, 131.4f, true},
        {true, 132, false},   // [84, 115] and [116, 147]
        {true, 131, true},    // one shared pixel column
    };
    for (const Case& c : cases) {
        g_bIntegerCollision = c.wholePixel;
        CInstance* a = Square();
        CInstance* b = Square(c.otherX, 100);
        EXPECT_EQ(a->CollisionInstance(b, false), c.hit) << c.wholePixel << " " << c.otherX;
        EXPECT_EQ(b->CollisionInstance(a, true), c.hit) << c.wholePixel << " " << c.otherX;
    }
}

TEST_F(ShapeTest, GoneInstancesAndInstancesWithoutSpritesNeverCollide)
{
    CInstance* a = Square();
    CInstance* b = Square(110, 110);
    EXPECT_TRUE(a->CollisionInstance(b, true));
    EXPECT_FALSE(a->CollisionInstance(a, true));
    b->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_FALSE(a->CollisionInstance(b, true));
    EXPECT_FALSE(b->CollisionPoint(110, 110, false));
    b->instanceFlags = (b->instanceFlags & ~INSTANCE_FLAG_DESTROYED) | INSTANCE_FLAG_EXCLUDED;
    EXPECT_FALSE(b->CollisionRectangle(0, 0, 200, 200, false));
    CInstance* bare = MakeInstance(100, 100, 0);
    EXPECT_FALSE(a->CollisionInstance(bare, true));
    Sprite_Get(a->spriteIndex)->frameCount = 0;  // a sprite without frames has no shape
    EXPECT_FALSE(a->CollisionPoint(100, 100, false));
}

TEST_F(ShapeTest, TurnedRotatedRectanglesSeparate)
{
    CInstance* a = Square(100, 100, SPRITE_COLLISION_ROTATED_RECTANGLE);
    CInstance* b = Square(140, 140, SPRITE_COLLISION_ROTATED_RECTANGLE);
    a->SetImageAngle(45.0f);
    b->SetImageAngle(45.0f);
    EXPECT_FALSE(a->CollisionInstance(b, true));  // the boxes overlap, the diamonds do not
    b->SetPosition(130, 100);
    EXPECT_TRUE(a->CollisionInstance(b, true));
}

TEST_F(ShapeTest, PreciseSpritesWithoutMasksAreSolidInsideTheirBox)
{
    CInstance* a = Square(100, 100, SPRITE_COLLISION_PRECISE);
    EXPECT_TRUE(a->CollisionPoint(100, 100, true));
    EXPECT_TRUE(a->CollisionRectangle(90, 90, 95, 95, true));
    EXPECT_TRUE(a->CollisionEllipse(90, 90, 110, 110, true));
    EXPECT_TRUE(a->CollisionLine(0, 100, 200, 100, true));
    EXPECT_FALSE(a->CollisionPoint(120, 100, true));
}

TEST_F(ShapeTest, PreciseSpritesCollideByTheirMasksInBothModes)
{
    for (bool wholePixel : {false, true}) {
        g_bIntegerCollision = wholePixel;
        // Only the left half (room x 84..99) of a's square is solid; b's square is solid throughout.
        CInstance* a = Square(100, 100, SPRITE_COLLISION_PRECISE);
        CSprite* sprite = Sprite_Get(a->spriteIndex);
        ASSERT_TRUE(sprite->AllocateOwnedMasks(sprite->frameCount));
        for (int64_t row = 0; row < sprite->MaskRows(); ++row) {
            sprite->ownedMasks[0].bits[row * sprite->MaskRowBytes()] = 0xFF;
            sprite->ownedMasks[0].bits[row * sprite->MaskRowBytes() + 1] = 0xFF;
        }
        sprite->separateMasks = 0;
        EXPECT_TRUE(a->CollisionPoint(90, 100, true)) << wholePixel;
        EXPECT_FALSE(a->CollisionPoint(110, 100, true)) << wholePixel;
        EXPECT_TRUE(a->CollisionPoint(110, 100, false)) << wholePixel;  // the box alone lets it through
        CInstance* right = Square(125, 100, SPRITE_COLLISION_PRECISE);  // overlaps only a's clear half
        EXPECT_FALSE(a->CollisionInstance(right, true)) << wholePixel;
        CInstance* left = Square(75, 100, SPRITE_COLLISION_PRECISE);
        EXPECT_TRUE(a->CollisionInstance(left, true)) << wholePixel;
        DestroyInstance(a);
        DestroyInstance(right);
        DestroyInstance(left);
    }
    g_bIntegerCollision = false;
}

TEST_F(ShapeTest, TheOptionsChunkPicksTheCollisionMode)
{
    // One solid pixel at x 12.5. The integer mode places it at 12 (halves to even) and rounds the point
    // 12.2 onto it; the float mode's box [12.5, 13.5) leaves 12.2 out.
    const int32_t dot = AddSprite(0, 0, 0, 0, 0, 0, SPRITE_COLLISION_PRECISE);
    ASSERT_TRUE(Sprite_Get(dot)->AllocateOwnedMasks(1));
    Sprite_Get(dot)->ownedMasks[0].bits[0] = 0x80;
    struct Case {
        uint64_t bits;
        bool before;  // the mode a previous game left
        bool hit;
    };
    const uint64_t wholePixel = uint64_t{1} << 27;
    for (const Case& c : {Case{wholePixel, false, true}, Case{0, true, false}, Case{wholePixel | 1u << 4, false, true}}) {
        g_bIntegerCollision = c.before;
        OptionsChunk_Load(c.bits);
        CInstance* instance = MakeInstance(12.5f, 0, 0);
        instance->SetSpriteIndex(dot);
        EXPECT_EQ(instance->CollisionPoint(12.2f, 0.0f, true), c.hit) << std::hex << c.bits;
        DestroyInstance(instance);
    }
    Option_Reset();
}

TEST(RotatedBoxTest, SeparatingAxes)
{
    RotatedBox square = RotatedBox_FromRectangle(0, 0, 10, 10);
    RotatedBox diamond{{5, 10, 5, 0}, {-5, 0, 5, 0}};  // corners turned by 45 degrees around (5, 0)
    EXPECT_TRUE(RotatedBox_Overlaps(square, diamond));
    EXPECT_TRUE(RotatedBox_Overlaps(square, RotatedBox_FromRectangle(10, 10, 20, 20)));  // touching corners
    EXPECT_FALSE(RotatedBox_Overlaps(square, RotatedBox_FromRectangle(10.01f, 0, 20, 10)));
    RotatedBox far{{20, 25, 20, 15}, {10, 15, 20, 15}};  // a diamond beside the square's corner
    EXPECT_FALSE(RotatedBox_Overlaps(square, far));
    EXPECT_TRUE(RotatedBox_ContainsPoint(diamond, 5, 0));
    EXPECT_FALSE(RotatedBox_ContainsPoint(diamond, 9, 4));
    EXPECT_TRUE(RotatedBox_IntersectsLine(diamond, -10, 0, 20, 0));
    EXPECT_FALSE(RotatedBox_IntersectsLine(diamond, 8, 4, 12, 8));
    EXPECT_TRUE(RotatedBox_IntersectsEllipse(diamond, 8, 3, 1, 1));  // centre outside, 0.71 from the edge
    EXPECT_FALSE(RotatedBox_IntersectsEllipse(diamond, 9, 4, 1, 1));  // 2.12 from the edge
    EXPECT_FALSE(RotatedBox_IntersectsEllipse(diamond, 10, 5, 1, 2));
    RotatedBox flat = RotatedBox_FromRectangle(0, 5, 10, 5);  // a box flattened to a line
    EXPECT_FALSE(RotatedBox_Overlaps(flat, RotatedBox_FromRectangle(0, 6, 10, 8)));
    EXPECT_TRUE(RotatedBox_ContainsPoint(flat, 3, 5));
}

}  // namespace
