// Tests sprite bounding boxes and collision masks built from frame bitmaps, and the non-precise tile tests.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks a sprite's bounding box and per-frame collision masks against small pictures written as
// text, then checks free functions that test a line or an ellipse against a rectangle. MakeFrames
// turns the text into bitmaps on the fixture's sprite; a test then sets a mode or calls
// Sprite_SetCollisionMask, and reads the outcome back through Box and MaskOf. Frames have to be
// built before a box or mask is computed from them. The two tile tests at the end work on plain
// coordinates and need no fixture.
constexpr uint32_t kSolid = 0xFF000000;

// Each frame drawn as rows of text: '#' opaque, '+' alpha 0x40, '.' clear.
using Frame = std::vector<std::string>;

// GoogleTest constructs a new fixture for each test, so a sprite's state carries over only between
// the steps or loop cases inside one test.
class SpriteCollisionTest : public testing::Test {
protected:
    void SetUp() override { Sprite_ListenForDeletes(); }

    // The size is taken from the first frame alone, so there must be at least one non-empty frame
    // and the rest must match its dimensions, or the pixel loop would index past a row. With
    // ownEntries set, the sprite also gets one page entry per frame, which the cropping test
    // needs.
    void MakeFrames(const std::vector<Frame>& frames, bool ownEntries)
    {
        sprite.width = static_cast<int32_t>(frames[0][0].size());
        sprite.height = static_cast<int32_t>(frames[0].size());
        sprite.frameCount = static_cast<int32_t>(frames.size());
        sprite.bitmapCount = sprite.frameCount;
        sprite.bitmaps = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * frames.size()));
        for (size_t f = 0; f < frames.size(); ++f) {
            auto* bitmap = new CBitmap32();
            bitmap->InitFilled(sprite.width, sprite.height, 0);
            for (int32_t y = 0; y < sprite.height; ++y) {
                for (int32_t x = 0; x < sprite.width; ++x) {
                    const char c = frames[f][y][x];
                    // Pixels are stored row by row with alpha in the top byte, so '+' becomes
                    // alpha 0x40 with zero colour. In a 4-wide frame, x = 1, y = 2 lands at index
                    // 2 * 4 + 1 = 9.
                    bitmap->GetPixels()[y * sprite.width + x] = c == '#' ? kSolid : c == '+' ? 0x40000000u : 0u;
                }
            }
            sprite.bitmaps[f] = bitmap;
        }
        if (ownEntries) {
            sprite.tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*) * frames.size()));
            for (size_t f = 0; f < frames.size(); ++f) {
                // Each entry starts uncropped at (100, 200). The non-zero origin lets a test tell
                // a shifted source position from a shifted offset.
                sprite.tpes[f] = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
                const auto w = static_cast<int16_t>(sprite.width);
                const auto h = static_cast<int16_t>(sprite.height);
                *sprite.tpes[f] = TPageEntry{100, 200, w, h, 0, 0, w, h, w, h, 0};
            }
            sprite.ownsTpes = 1;
            sprite.ownedTpeCount = sprite.frameCount;
        }
    }

    // Gives left, top, right, bottom as one vector so that a single comparison covers all four.
    // Right and bottom are the last pixels inside the box, not one past it.
    std::vector<float> Box() const { return {sprite.bbox[0], sprite.bbox[1], sprite.bbox[2], sprite.bbox[3]}; }

    // The frame's mask over the box as rows of '#' and '.'.
    Frame MaskOf(int32_t frame) const
    {
        const uint8_t* bits = sprite.GetCollisionMask(frame);
        Frame rows;
        // The edges are inclusive, hence the + 1: a box from 3 to 4 is two columns wide.
        const int64_t width = static_cast<int64_t>(sprite.bbox[BOX_RIGHT] - sprite.bbox[BOX_LEFT] + 1.0f);
        // A null mask yields no rows, so a missing mask fails the comparison instead of being
        // dereferenced.
        for (int64_t r = 0; bits != nullptr && r < sprite.MaskRows(); ++r) {
            std::string row;
            for (int64_t c = 0; c < width; ++c) {
                // The leftmost column is the top bit of its byte. Column 9 is in byte 9 / 8 = 1,
                // shifted down by 7 - 1 = 6.
                row += ((bits[r * sprite.MaskRowBytes() + c / 8] >> (7 - c % 8)) & 1) != 0 ? '#' : '.';
            }
            rows.push_back(row);
        }
        return rows;
    }

    CSprite sprite;
};

TEST_F(SpriteCollisionTest, AutomaticBoxIsTheUnionOfOpaqueBounds)
{
    // The opaque pixels are (1, 1) in the first frame and (3, 2) in the second, so the union spans
    // 1..3 by 1..2.
    MakeFrames({{"....", ".#..", "...."}, {"....", "....", "...#"}}, false);
    Sprite_UpdateBoundingBox(sprite);
    EXPECT_EQ(Box(), (std::vector<float>{1, 1, 3, 2}));
    EXPECT_GT(sprite.boundingRadius, 0);
}

TEST_F(SpriteCollisionTest, BoxModesAndKinds)
{
    struct Case {
        const char* what;
        uint32_t mode;
        uint8_t transparent;
        bool noFrames;
        std::vector<float> box;
    };
    // The frame is 4 x 3 and wholly clear, so a result of {0, 0, 3, 2} can only come from the
    // image size, not from its pixels.
    const Case cases[] = {
        {"all-transparent automatic", SPRITE_BBOX_AUTOMATIC, 1, false, {0, 0, 0, 0}},
        {"full image", SPRITE_BBOX_FULL_IMAGE, 1, false, {0, 0, 3, 2}},
        {"opaque sprite", SPRITE_BBOX_AUTOMATIC, 0, false, {0, 0, 3, 2}},
        {"manual keeps its box", SPRITE_BBOX_MANUAL, 1, false, {7, 7, 9, 9}},
        {"no frames", SPRITE_BBOX_AUTOMATIC, 1, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The cases share one sprite, so the previous case's frames and settings are dropped
        // before new ones are built.
        sprite.Clear();
        MakeFrames({{"....", "....", "...."}}, false);
        sprite.bboxMode = c.mode;
        sprite.transparent = c.transparent;
        if (c.noFrames) {
            sprite.frameCount = 0;
        }
        std::fill(sprite.bbox, sprite.bbox + 4, 0.0f);
        // Starts from a box that no computed case expects, so a case that failed to write its box
        // would show up as 7, 7, 9, 9.
        sprite.bbox[0] = sprite.bbox[1] = 7.0f;
        sprite.bbox[2] = sprite.bbox[3] = 9.0f;
        Sprite_UpdateBoundingBox(sprite);
        EXPECT_EQ(Box(), c.box) << c.what;
    }
}

TEST_F(SpriteCollisionTest, BoxModeChangesOnlyForKnownNewModes)
{
    MakeFrames({{"....", ".#..", "...."}}, false);
    sprite.bboxMode = SPRITE_BBOX_AUTOMATIC;
    Sprite_SetBoundingBoxMode(sprite, SPRITE_BBOX_AUTOMATIC);  // current: nothing recomputed
    // Recomputing would have found the pixel at (1, 1), so the zeros show that nothing ran.
    EXPECT_EQ(Box(), (std::vector<float>{0, 0, 0, 0}));
    // 3 is not an accepted mode, and the request must leave the current mode in place.
    Sprite_SetBoundingBoxMode(sprite, 3);
    EXPECT_EQ(sprite.bboxMode, SPRITE_BBOX_AUTOMATIC);
    Sprite_SetBoundingBoxMode(sprite, SPRITE_BBOX_FULL_IMAGE);
    EXPECT_EQ(Box(), (std::vector<float>{0, 0, 3, 2}));
    Sprite_SetBoundingBoxMode(sprite, SPRITE_BBOX_AUTOMATIC);
    EXPECT_EQ(Box(), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(SpriteCollisionTest, SeparateAndSharedMasks)
{
    const std::vector<Frame> frames = {{"#..."}, {".#.."}, {"..#."}};
    const float unused[4] = {};
    MakeFrames(frames, false);
    Sprite_SetCollisionMask(sprite, true, SPRITE_BBOX_FULL_IMAGE, unused, SPRITE_MASK_PRECISE, 0);
    // With this flag at 0, GetCollisionMask serves the first mask for any frame; the checks below
    // need each frame's own mask.
    sprite.separateMasks = 1;
    EXPECT_EQ(MaskOf(0), (Frame{"#..."}));
    EXPECT_EQ(MaskOf(1), (Frame{".#.."}));
    // Frame numbers wrap, so -1 of three frames is frame 2.
    EXPECT_EQ(MaskOf(-1), (Frame{"..#."}));
    // Shared: each later mask is its frame plus the first, not the union of every frame.
    Sprite_SetCollisionMask(sprite, false, SPRITE_BBOX_FULL_IMAGE, unused, SPRITE_MASK_PRECISE, 0);
    EXPECT_EQ(MaskOf(2), (Frame{"#.#."}));
    EXPECT_EQ(MaskOf(1), (Frame{"##.."}));
}

TEST_F(SpriteCollisionTest, ToleranceSetsTheAutomaticBoxAndCropsOwnEntries)
{
    MakeFrames({{"......", ".+....", "...##.", "......"}, {"......", "......", "......", "......"}}, true);
    const float unused[4] = {};
    // A pixel is solid only when its alpha is above the tolerance. The '+' pixel equals 0x40 and
    // drops out, leaving (3, 2) and (4, 2).
    Sprite_SetCollisionMask(sprite, true, SPRITE_BBOX_AUTOMATIC, unused, SPRITE_MASK_PRECISE, 0x40u << 24);
    EXPECT_EQ(Box(), (std::vector<float>{3, 2, 4, 2}));
    EXPECT_EQ(MaskOf(0), (Frame{"##"}));
    // The entry shrinks to the pixels with any alpha, the tolerance aside.
    const TPageEntry& first = *sprite.tpes[0];
    // Pixels with any alpha span columns 1..4 and rows 1..2. The source position and the offset
    // both move by 1, and the size becomes 4 x 2.
    EXPECT_EQ((std::vector<int>{first.x, first.y, first.xOffset, first.yOffset, first.width, first.cropWidth,
                                first.height, first.cropHeight}),
              (std::vector<int>{101, 201, 1, 1, 4, 4, 2, 2}));
    const TPageEntry& empty = *sprite.tpes[1];
    // A frame with no visible pixel keeps its position and width, while its crop size falls to 1 x
    // 1.
    EXPECT_EQ((std::vector<int>{empty.x, empty.width, empty.xOffset, empty.cropWidth, empty.cropHeight}),
              (std::vector<int>{100, 6, 0, 1, 1}));

    // No 8-bit alpha exceeds 0xFF, so even opaque pixels stop counting and the box collapses to
    // zeros.
    Sprite_SetCollisionMask(sprite, true, SPRITE_BBOX_AUTOMATIC, unused, SPRITE_MASK_PRECISE, 0xFFu << 24);
    EXPECT_EQ(Box(), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(SpriteCollisionTest, ManualBoxesClampExceptEllipseAndDiamond)
{
    MakeFrames({{"....", "....", "...."}}, false);
    // Overhangs the 4 x 3 frame on the left, top and right, while the bottom edge at 1 already
    // fits. Clamping therefore gives {0, 0, 3, 1}.
    const float box[4] = {-2, -1, 9, 1};
    struct Case {
        uint32_t shape;
        std::vector<float> box;
    };
    const Case cases[] = {
        {SPRITE_MASK_PRECISE, {0, 0, 3, 1}},
        {SPRITE_MASK_RECTANGLE, {0, 0, 3, 1}},
        {SPRITE_MASK_ELLIPSE, {-2, -1, 9, 1}},
        {SPRITE_MASK_DIAMOND, {-2, -1, 9, 1}},
    };
    for (const Case& c : cases) {
        Sprite_SetCollisionMask(sprite, true, SPRITE_BBOX_MANUAL, box, c.shape, 0);
        EXPECT_EQ(Box(), c.box) << c.shape;
        // A rectangle shape has no mask at all; the other three shapes do.
        EXPECT_EQ(sprite.GetCollisionMask(0) != nullptr, c.shape != SPRITE_MASK_RECTANGLE) << c.shape;
    }
    // A script's ellipse box far above the cap builds no mask.
    const float huge[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    // The ellipse shape matters here: a precise mask's box would be clamped to the frame and never
    // reach the cap.
    Sprite_SetCollisionMask(sprite, true, SPRITE_BBOX_MANUAL, huge, SPRITE_MASK_ELLIPSE, 0);
    EXPECT_EQ(sprite.GetCollisionMask(0), nullptr);
}

TEST_F(SpriteCollisionTest, ManualBoxChangeRebuildsOwnMasksAndRetiresDataMasks)
{
    MakeFrames({{"#...", ".#.."}}, false);
    sprite.bboxMode = SPRITE_BBOX_MANUAL;
    const float box[4] = {1, 1, 2, 1};
    Sprite_SetBoundingBox(sprite, box);
    // The box covers columns 1 and 2 of row 1, which is ".#..", so the mask reads "#.".
    EXPECT_EQ(MaskOf(0), (Frame{"#."}));

    // A data-file sprite cannot rebuild: its stored masks stop serving once the box changes.
    CSprite loaded;
    // One byte is enough for the 1 x 1 box of a new sprite, whose edges are all 0.
    const uint8_t stored[1] = {0x80};
    loaded.dataMasks = stored;
    loaded.dataMaskCount = 1;
    loaded.bboxMode = SPRITE_BBOX_MANUAL;
    TPageEntry entry{};
    TPageEntry* entries[1] = {&entry};
    loaded.tpes = entries;
    loaded.frameCount = 1;
    // Compares addresses: the stored bytes are served in place, not from a copy.
    EXPECT_EQ(loaded.GetCollisionMask(0), stored);
    Sprite_SetBoundingBox(loaded, box);
    EXPECT_EQ(loaded.GetCollisionMask(0), nullptr);
    // The sprite is declared before the local entries and so is destroyed after them; detaching
    // the array keeps its destructor from seeing a dangling pointer.
    loaded.tpes = nullptr;
}

TEST_F(SpriteCollisionTest, SmallerBitmapsAreReadWithinTheirPixels)
{
    MakeFrames({{"##"}}, false);
    sprite.bitmaps[0]->InitFilled(0, 0, 0);  // becomes 1 x 1, smaller than the frame
    const float unused[4] = {};
    sprite.width = 2;
    Sprite_SetCollisionMask(sprite, true, SPRITE_BBOX_FULL_IMAGE, unused, SPRITE_MASK_PRECISE, 0);
    // Column 1 lies beyond the bitmap's single pixel and must come out clear rather than be read
    // from outside the buffer.
    EXPECT_EQ(MaskOf(0), (Frame{"#."}));
}

TEST(SpriteTileTest, LineMeetsRectangleBothWays)
{
    const float rect[8] = {2, 0, 5, 0, 5, 3, 2, 3};  // 2..5 by 0..3
    struct Case {
        float x1, y1, x2, y2;
        bool hit;
    };
    // Zero-length lines pin down the edges: the corner (2, 0) hits, while x = 5 and y = 3 miss, so
    // left and top are inside and right and bottom are not. The slanted line follows y = x - 2
    // through (2, 0) and (5, 3). Reversed pairs check that direction has no effect.
    const Case cases[] = {
        {0, 1, 10, 1, true},    {10, 1, 0, 1, true},   {0, 10, 10, 10, false}, {3, -5, 3, 10, true},
        {3, 10, 3, -5, true},   {6, -5, 6, 10, false}, {0, -2, 8, 6, true},    {2, 0, 2, 0, true},
        {5, 1, 5, 1, false},    {3, 3, 3, 3, false},   {-5, 0, -1, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sprite_LineHitsRect(rect, c.x1, c.y1, c.x2, c.y2), c.hit)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
    // A NaN coordinate counts as a miss.
    EXPECT_FALSE(Sprite_LineHitsRect(rect, std::nanf(""), 1, 10, 1));
}

TEST(SpriteTileTest, EllipseMeetsRectangleAtWholePoints)
{
    const float rect[8] = {10, 10, 20, 10, 20, 20, 10, 20};
    // Centre (6, 6) with radius 6: the corner (10, 10) gives 16 + 16 = 32, below 36, so it is
    // inside.
    EXPECT_TRUE(Sprite_EllipseHitsRect(rect, 0, 0, 12, 12));    // covers (10, 10)..
    // Centre and radius 5.5: the same corner gives 20.25 + 20.25 = 40.5, above 30.25.
    EXPECT_FALSE(Sprite_EllipseHitsRect(rect, 0, 0, 11, 11));   // (10, 10) lies outside its rim
    // No corner of the rectangle lies in this ellipse, so a test of corners alone would miss it.
    EXPECT_TRUE(Sprite_EllipseHitsRect(rect, 14, 14, 16, 16));  // wholly inside
    EXPECT_FALSE(Sprite_EllipseHitsRect(rect, 30, 30, 40, 40));
    EXPECT_FALSE(Sprite_EllipseHitsRect(rect, 12, 12, std::nanf(""), 16));
}

}  // namespace
