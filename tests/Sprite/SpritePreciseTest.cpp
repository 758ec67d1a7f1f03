// Tests the precise collision tests of both modes against slow references and on their edge cases.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Sprite/PreciseTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The sprites start out empty and each test paints what it needs. ShapesWithoutMaskAreSolid
// depends on that, as it uses a sprite that was never painted.
class SpritePreciseTest : public testing::Test {
protected:
    CSprite a;
    CSprite b;
};

// Placements whose samples lie well away from pixel edges disagree with the double-precision
// reference only on samples within a hair of an edge: the reference is asked with a margin.
TEST_F(SpritePreciseTest, SpriteAgainstSpriteMatchesAReference)
{
    Paint(a, {"##......", "###.....", ".####...", "..####..", "...####.", "....####", ".....###", "......##"}, 4, 4);
    Paint(b, {"..##..", ".####.", "######", "######", ".####.", "..##.."}, 3, 3);
    std::mt19937 random(58);
    std::uniform_real_distribution<float> place(90.0f, 110.0f);
    // The scale -1.5 and the turned angles are not exact in single precision, which is why rounds
    // with a sample near an edge have to be left out.
    const float scales[] = {1.0f, 2.0f, -1.0f, 0.5f, -1.5f};
    const float angles[] = {0.0f, 30.0f, 90.0f, 200.0f};
    int agreed = 0;
    for (int round = 0; round < 400; ++round) {
        const Pose pa{place(random), place(random), scales[random() % 5], scales[random() % 5], angles[random() % 4]};
        const Pose pb{place(random), place(random), scales[random() % 5], scales[random() % 5], angles[random() % 4]};
        float boxA[4], boxB[4];
        BoxOf(a, pa, boxA);
        BoxOf(b, pb, boxB);
        // Reference: every pixel centre of the boxes' overlap, each mapped on its own.
        bool expected = false;
        bool nearEdge = false;
        for (double py = std::floor(std::max(boxA[1], boxB[1])) + 0.5; py < std::ceil(std::min(boxA[3], boxB[3])); ++py) {
            for (double px = std::floor(std::max(boxA[0], boxB[0])) + 0.5; px < std::ceil(std::min(boxA[2], boxB[2])); ++px) {
                const bool hit = SolidAt(a, pa, px, py) && SolidAt(b, pb, px, py);
                // Asks again 0.01 pixels away on the diagonal in both directions. If either answer
                // differs, the sample is too close to an edge to compare. The lambda is called on
                // the spot so that it can leave on the first difference.
                const bool hitNear = [&] {
                    for (double e : {-0.01, 0.01}) {
                        if ((SolidAt(a, pa, px + e, py + e) && SolidAt(b, pb, px + e, py + e)) != hit) {
                            return true;
                        }
                    }
                    return false;
                }();
                expected = expected || hit;
                nearEdge = nearEdge || hitNear;
            }
        }
        const bool actual = a.PreciseSprite(0, boxA, pa.x, pa.y, pa.xs, pa.ys, pa.angle, &b, 0, boxB, pb.x, pb.y,
                                            pb.xs, pb.ys, pb.angle);
        // One doubtful sample discards the whole round, even when another sample is a clear hit.
        // The final count makes sure that more than half of the 400 rounds are still compared.
        if (nearEdge) {
            continue;
        }
        ++agreed;
        EXPECT_EQ(actual, expected) << "round " << round;
    }
    EXPECT_GT(agreed, 200);
}

TEST_F(SpritePreciseTest, RectangleAgainstAReferenceInFloatMode)
{
    Paint(a, {"#..#", ".##.", ".##.", "#..#"}, 2, 2);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0.0f, 20.0f);
    const float scales[] = {1.0f, 3.0f, -2.0f};
    for (int round = 0; round < 300; ++round) {
        // The position makes a margin needless: a pixel centre minus 10.25 always ends in .25 or
        // its negative counterpart, and such a value divided by 1, 3 or -2 is never whole, so no
        // sample lies on a pixel edge.
        const Pose p{10.25f, 10.25f, scales[random() % 3], scales[random() % 3], 0.0f};
        float box[4];
        BoxOf(a, p, box);
        const float x1 = coordinate(random), y1 = coordinate(random);
        const float rect[4] = {x1, y1, x1 + coordinate(random) / 4, y1 + coordinate(random) / 4};
        bool expected = false;
        for (double py = std::floor(std::max(box[1], rect[1])) + 0.5; py < std::ceil(std::min(box[3], rect[3])); ++py) {
            for (double px = std::floor(std::max(box[0], rect[0])) + 0.5; px < std::ceil(std::min(box[2], rect[2])); ++px) {
                // A pixel counts only if its centre lies within the rectangle, edges included;
                // overlapping part of the pixel is not enough.
                expected = expected || (px >= rect[0] && px <= rect[2] && py >= rect[1] && py <= rect[3] &&
                                        SolidAt(a, p, px, py));
            }
        }
        EXPECT_EQ(a.PreciseRect(0, box, p.x, p.y, p.xs, p.ys, p.angle, rect), expected) << "round " << round;
    }
}

TEST_F(SpritePreciseTest, ZeroScaleMissesEvenWhereBoxesOverlap)
{
    Paint(a, {"##", "##"});
    Paint(b, {"##", "##"});
    const float box[4] = {0, 0, 2, 2};
    // The zero is once in A's x scale and once in B's y scale, so both instances and both axes are
    // covered.
    for (const auto& scales : {std::vector<float>{0, 1, 1, 1}, {1, 1, 1, 0}}) {
        EXPECT_FALSE(a.PreciseSprite(0, box, 0, 0, scales[0], scales[1], 0, &b, 0, box, 0, 0, scales[2], scales[3], 0));
        EXPECT_FALSE(a.PreciseSpriteInt(0, box, 0, 0, scales[0], scales[1], 0, &b, 0, box, 0, 0, scales[2], scales[3], 0));
    }
    // The shape tests divide by the scale: the mapped points are not finite and never solid.
    const float rect[4] = {0, 0, 1, 1};
    EXPECT_FALSE(a.PreciseRect(0, box, 0, 0, 0, 1, 0, rect));
    EXPECT_FALSE(a.PreciseRectInt(0, box, 0, 0, 0, 1, 0, rect));
    // A NaN angle makes every mapped point NaN.
    EXPECT_FALSE(a.PreciseLineInt(0, box, 0, 0, 1, 1, std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 1));
}

TEST_F(SpritePreciseTest, IntegerModeRoundsHalvesToEven)
{
    Paint(a, {"#"});
    Paint(b, {"#"});
    // Both boxes span columns 10 to 13, wide enough for all the positions used, so the rounded
    // positions alone decide whether the two single pixels meet.
    const float box[4] = {10, 0, 13, 0};
    // 11.5 and 12.5 both go to 12; rounding halves up would part them.
    EXPECT_TRUE(a.PreciseSpriteInt(0, box, 11.5f, 0, 1, 1, 0, &b, 0, box, 12.5f, 0, 1, 1, 0));
    // 10.5 goes to 10 and 11.5 to 12.
    EXPECT_FALSE(a.PreciseSpriteInt(0, box, 10.5f, 0, 1, 1, 0, &b, 0, box, 11.5f, 0, 1, 1, 0));
}

TEST_F(SpritePreciseTest, IntegerModeMirroredInstanceLinesUpOneColumnOver)
{
    Paint(a, {"#"});
    // B is solid in all 20 columns, so the result depends only on where A's pixel lands. The two
    // narrow boxes then ask about one column each: 10 - 1 = 9 is hit and 10 is not.
    Paint(b, {"####################"});
    const float wide[4] = {0, 0, 19, 0};
    const float column9[4] = {9, 0, 9, 0};
    const float column10[4] = {10, 0, 10, 0};
    EXPECT_TRUE(a.PreciseSpriteInt(0, column9, 10, 0, -1, 1, 0, &b, 0, wide, 0, 0, 1, 1, 0));
    EXPECT_FALSE(a.PreciseSpriteInt(0, column10, 10, 0, -1, 1, 0, &b, 0, wide, 0, 0, 1, 1, 0));
}

TEST_F(SpritePreciseTest, RotatedIntegerTestsStayInsideTheFrame)
{
    // A's box and mask reach past its 2-pixel frame; B is solid from column 3 on.
    Paint(a, {"##"});
    // The width stays 2 while the box runs to column 5 and the six set bits of 0xFC fill the mask
    // that far. Columns 2 to 5 are therefore solid by box and mask but lie outside the frame.
    a.bbox[BOX_RIGHT] = 5.0f;
    a.ownedMasks[0].bits[0] = 0xFC;
    Paint(b, {"...#######"});
    const float box[4] = {0, 0, 9, 0};
    EXPECT_TRUE(a.PreciseSpriteInt(0, box, 0, 0, 1, 1, 0, &b, 0, box, 0, 0, 1, 1, 0));
    // The angle is large enough to select the rotated path but moves a sample by next to nothing
    // over 9 pixels. What changes the result is the frame limit: A now ends at column 1, and B
    // begins at column 3.
    EXPECT_FALSE(a.PreciseSpriteInt(0, box, 0, 0, 1, 1, 0.001f, &b, 0, box, 0, 0, 1, 1, 0));
}

TEST_F(SpritePreciseTest, ShapesWithoutMaskAreSolid)
{
    a.width = 4;
    a.height = 4;
    a.frameCount = 1;
    // Without a mask, the box decides what is solid. Its edges are inclusive, so 3 covers all four
    // pixels of the frame.
    a.bbox[BOX_RIGHT] = a.bbox[BOX_BOTTOM] = 3.0f;
    const float box[4] = {0, 0, 4, 4};
    const float rect[4] = {1, 1, 2, 2};
    EXPECT_TRUE(a.PreciseRect(0, box, 0, 0, 1, 1, 0, rect));
    EXPECT_TRUE(a.PreciseRectInt(0, box, 0, 0, 1, 1, 0, rect));
    EXPECT_TRUE(a.PreciseEllipse(0, box, 0, 0, 1, 1, 0, rect));
    EXPECT_TRUE(a.PreciseLine(0, box, 0, 0, 1, 1, 0, 0, 0, 3, 1));
    EXPECT_TRUE(a.PreciseLineInt(0, box, 0, 0, 1, 1, 0, 0, 0, 3, 1));
    EXPECT_TRUE(a.PrecisePoint(0, 0, 0, 1, 1, 0, 1, 1));
    // Size and box still match the point, so the miss comes from there being no frame.
    a.frameCount = 0;
    EXPECT_FALSE(a.PrecisePoint(0, 0, 0, 1, 1, 0, 1, 1));
}

TEST_F(SpritePreciseTest, FractionalRectangleEdgeKeepsOutsideCentres)
{
    Paint(a, {"##", "##"});
    const float box[4] = {0, 0, 2, 2};
    const float thin[4] = {0, 0, 0.4f, 2};  // touches column 0, whose centre 0.5 lies outside it
    EXPECT_FALSE(a.PreciseRect(0, box, 0, 0, 1, 1, 0, thin));
    // The rectangle's edges are inclusive, so an edge at exactly 0.5 takes in the centre of column
    // 0.
    const float covering[4] = {0, 0, 0.5f, 2};
    EXPECT_TRUE(a.PreciseRect(0, box, 0, 0, 1, 1, 0, covering));
}

TEST_F(SpritePreciseTest, AxisParallelLineInIntegerModeIsItsRectangle)
{
    Paint(a, {"#...", "....", "...#"});
    const float box[4] = {0, 0, 3, 2};
    // Rows 0 and 2 each hold a solid pixel and row 1 holds none, so the comparison sees hits as
    // well as a miss.
    for (float y : {0.0f, 1.0f, 2.0f}) {
        const float rect[4] = {0, y, 3, y};
        EXPECT_EQ(a.PreciseLineInt(0, box, 0, 0, 1, 1, 0, 0, y, 3, y), a.PreciseRectInt(0, box, 0, 0, 1, 1, 0, rect))
            << y;
    }
    // Pins the actual answer for the empty row; the comparison above would also pass if both tests
    // were wrong in the same way.
    EXPECT_FALSE(a.PreciseLineInt(0, box, 0, 0, 1, 1, 0, 0, 1, 3, 1));
    EXPECT_TRUE(a.PreciseLineInt(0, box, 0, 0, 1, 1, 0, 0, 0, 3, 2));  // the diagonal meets both corners
}

// CountZone is a plain function with no object to keep state in, so the counts are globals and
// have to be reset before each case.
int g_ZoneOpens = 0;
int g_ZoneCloses = 0;

void CountZone(bool open)
{
    ++(open ? g_ZoneOpens : g_ZoneCloses);
}

TEST_F(SpritePreciseTest, TheTwoSpriteTestsAndThreeTileTestsRunInTheProfilerZone)
{
    Paint(a, {"##", "##"});
    Paint(b, {"##", "##"});
    const float box[4] = {0, 0, 2, 2};
    const float rect[4] = {0, 0, 1, 1};
    // Serves as both the room quad and the mask quad, so the tile lies one to one on B's 2 by 2
    // pixels.
    const float room[8] = {0, 0, 2, 0, 2, 2, 0, 2};
    const uint8_t* mask = b.GetCollisionMask(0);
    struct Case {
        const char* name;
        std::function<bool()> run;
        bool zone;
    };
    const Case cases[] = {
        {"PreciseSpriteInt", [&] { return a.PreciseSpriteInt(0, box, 0, 0, 1, 1, 0, &b, 0, box, 0, 0, 1, 1, 0); }, true},
        {"PreciseSprite", [&] { return a.PreciseSprite(0, box, 0, 0, 1, 1, 0, &b, 0, box, 0, 0, 1, 1, 0); }, true},
        {"PreciseTile", [&] { return a.PreciseTile(0, box, 0, 0, 1, 1, 0, room, room, mask, &b); }, true},
        {"TileEllipse", [&] { return b.TileEllipse(mask, room, room, 0, 0, 2, 2); }, true},
        {"TileRect", [&] { return b.TileRect(mask, room, room, 0, 0, 2, 2); }, true},
        {"TileLine", [&] { return b.TileLine(mask, room, room, 0, 0, 2, 2); }, false},
        {"PrecisePointInt", [&] { return a.PrecisePointInt(0, 0, 0, 1, 1, 0, 1, 1); }, false},
        {"PrecisePoint", [&] { return a.PrecisePoint(0, 0, 0, 1, 1, 0, 1, 1); }, false},
        {"PreciseLineInt", [&] { return a.PreciseLineInt(0, box, 0, 0, 1, 1, 0, 0, 0, 2, 1); }, false},
        {"PreciseLine", [&] { return a.PreciseLine(0, box, 0, 0, 1, 1, 0, 0, 0, 2, 1); }, false},
        {"PreciseRectInt", [&] { return a.PreciseRectInt(0, box, 0, 0, 1, 1, 0, rect); }, false},
        {"PreciseRect", [&] { return a.PreciseRect(0, box, 0, 0, 1, 1, 0, rect); }, false},
        {"PreciseEllipse", [&] { return a.PreciseEllipse(0, box, 0, 0, 1, 1, 0, box); }, false},
    };
    // The hook outlives the test and has to be removed at the end. The loop uses only EXPECT
    // checks, which carry on after a failure; an ASSERT would return early and leave CountZone
    // installed.
    Sprite_SetPreciseZoneHook(CountZone);
    for (const Case& c : cases) {
        g_ZoneOpens = g_ZoneCloses = 0;
        // Every case meets a solid pixel: the zone closes on the early return too.
        EXPECT_TRUE(c.run()) << c.name;
        EXPECT_EQ(g_ZoneOpens, c.zone ? 1 : 0) << c.name;
        EXPECT_EQ(g_ZoneCloses, g_ZoneOpens) << c.name;
    }
    Sprite_SetPreciseZoneHook(nullptr);
}

// A 4 x 4 tile at (10, 10) mapped unturned onto a 4 x 4 collision sprite.
class TileTest : public testing::Test {
protected:
    void SetUp() override { Paint(tiles, {"....", ".##.", ".##.", "...#"}); }
    const uint8_t* Mask() const { return tiles.GetCollisionMask(0); }
    CSprite tiles;
    // Corners go clockwise from the top left, as in the mask quad below. Subtracting 10 turns a
    // room coordinate into a mask coordinate: (11.5, 11.5) reads pixel (1, 1).
    float room[8] = {10, 10, 14, 10, 14, 14, 10, 14};
    float mask[8] = {0, 0, 4, 0, 4, 4, 0, 4};
};

TEST_F(TileTest, RectEllipseAndLineMeetTheTileMask)
{
    // The only pixel centre in this rectangle is (11.5, 11.5), which reads the solid pixel (1, 1).
    // The next rectangle holds only (10.5, 10.5), which reads the empty pixel (0, 0).
    EXPECT_TRUE(tiles.TileRect(Mask(), room, mask, 11, 11, 12, 12));
    EXPECT_FALSE(tiles.TileRect(Mask(), room, mask, 10, 10, 11, 11));
    EXPECT_TRUE(tiles.TileEllipse(Mask(), room, mask, 10, 10, 14, 14));
    EXPECT_FALSE(tiles.TileEllipse(Mask(), room, mask, 0, 0, 10.5f, 10.5f));
    EXPECT_TRUE(tiles.TileLine(Mask(), room, mask, 10, 11, 14, 11));
    EXPECT_FALSE(tiles.TileLine(Mask(), room, mask, 10, 10, 14, 10));
    // The far corner (14, 14) is pulled in to pixel (3, 3).
    EXPECT_TRUE(tiles.TileLine(Mask(), room, mask, 14, 14, 14, 14));
}

TEST_F(TileTest, ZeroRadiusEllipseSamplesOnlyItsCentreColumn)
{
    // Without width, only a column of centres lying exactly on the ellipse's x can count. The
    // centres are at 10.5, 11.5 and so on, so 11.5 finds the solid pixels of column 1, while 11
    // finds no centre at all.
    EXPECT_TRUE(tiles.TileEllipse(Mask(), room, mask, 11.5f, 10, 11.5f, 14));
    EXPECT_FALSE(tiles.TileEllipse(Mask(), room, mask, 11, 10, 11, 14));
}

TEST_F(TileTest, QuadsWithoutAreaMeetNothing)
{
    // All four corners have x = 10, so the quad has height but no width. The shapes below cover it
    // completely, which shows that the miss is due to the missing area and not to the position.
    float flat[8] = {10, 10, 10, 10, 10, 14, 10, 14};
    EXPECT_FALSE(tiles.TileRect(Mask(), flat, mask, 0, 0, 20, 20));
    EXPECT_FALSE(tiles.TileEllipse(Mask(), flat, mask, 0, 0, 20, 20));
    EXPECT_FALSE(tiles.TileLine(Mask(), flat, mask, 0, 12, 20, 12));
    const float box[4] = {0, 0, 20, 20};
    EXPECT_FALSE(tiles.PreciseTile(0, box, 10, 10, 1, 1, 0, flat, mask, Mask(), &tiles));
}

TEST_F(TileTest, InstanceMaskAgainstTile)
{
    CSprite instance;
    Paint(instance, {"#"});
    const float box[4] = {11, 11, 12, 12};
    // The single pixel's centre (11.5, 11.5) reads the solid tile pixel (1, 1); moved to (10, 10),
    // it reads the empty pixel (0, 0) and misses.
    EXPECT_TRUE(instance.PreciseTile(0, box, 11, 11, 1, 1, 0, room, mask, Mask(), &tiles));
    const float corner[4] = {10, 10, 11, 11};
    EXPECT_FALSE(instance.PreciseTile(0, corner, 10, 10, 1, 1, 0, room, mask, Mask(), &tiles));
    // The same placement that just missed now hits: with a null tile mask the tile counts as
    // solid, even where the painted one is empty.
    EXPECT_TRUE(instance.PreciseTile(0, corner, 10, 10, 1, 1, 0, room, mask, nullptr, &tiles));
}

}  // namespace
