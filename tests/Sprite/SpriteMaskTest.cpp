// Tests the sprite collision masks: layout for the box, rasterising, unpacking, the point lookup and the refused boxes.
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

void SetBox(CSprite& sprite, float left, float top, float right, float bottom)
{
    sprite.bbox[BOX_LEFT] = left;
    sprite.bbox[BOX_TOP] = top;
    sprite.bbox[BOX_RIGHT] = right;
    sprite.bbox[BOX_BOTTOM] = bottom;
}

// The mask bits as rows of '#' and '.' over the box width.
std::vector<std::string> Picture(const CSprite& sprite, const uint8_t* bits)
{
    std::vector<std::string> rows;
    const int64_t bitsPerRow = static_cast<int64_t>(sprite.bbox[BOX_RIGHT] - sprite.bbox[BOX_LEFT] + 1.0f);
    for (int64_t r = 0; r < sprite.MaskRows(); ++r) {
        std::string row;
        for (int64_t c = 0; c < bitsPerRow; ++c) {
            row += ((bits[r * sprite.MaskRowBytes() + c / 8] >> (7 - c % 8)) & 1) != 0 ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(SpriteMaskTest, LayoutFollowsTheBox)
{
    struct Case {
        float left, top, right, bottom;
        int64_t rowBytes, rows, bytes;
    };
    const Case cases[] = {
        {0, 0, 9, 3, 2, 4, 8},          // 10 x 4: two bytes a row
        {0, 0, 8.7f, 0, 2, 1, 2},       // width 9.7 keeps 9 bits
        {0, 0, 7, 7, 1, 8, 8},          // exactly one byte a row
        {0, 0, 0, 0, 1, 1, 1},          // 1 x 1
        {5, 5, 4, 9, 0, 5, 0},          // empty box: no mask
        {0, 0, 0.2f, -0.5f, 1, 0, 0},   // less than one row: no mask
    };
    for (const Case& c : cases) {
        CSprite sprite;
        SetBox(sprite, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(sprite.MaskRowBytes(), c.rowBytes) << c.right;
        EXPECT_EQ(sprite.MaskRows(), c.rows) << c.bottom;
        EXPECT_EQ(sprite.MaskBytes(), c.bytes) << c.right << " " << c.bottom;
    }
}

TEST(SpriteMaskTest, RefusedBoxesBuildNoMask)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float boxes[][4] = {{0, 0, inf, 3}, {nan, 0, 9, 3}, {0, 0, 9, nan}, {-1e6f, -1e6f, 1e6f, 1e6f}};
    for (const auto& box : boxes) {
        CSprite sprite;
        SetBox(sprite, box[0], box[1], box[2], box[3]);
        EXPECT_EQ(sprite.MaskBytes(), 0);
        EXPECT_FALSE(sprite.AllocateOwnedMasks(2));
        EXPECT_EQ(sprite.ownedMasks, nullptr);
    }
}

TEST(SpriteMaskTest, PointInMaskReadsMostSignificantBitFirst)
{
    CSprite sprite;
    SetBox(sprite, 0, 0, 9, 3);
    uint8_t bits[8] = {};
    bits[1 * 2 + 1] = 0x40;  // row 1, x = 9: bit 6 of the row's second byte
    EXPECT_TRUE(sprite.PointInMask(9.0f, 1.0f, bits, 1, 1, false));
    EXPECT_TRUE(sprite.PointInMask(9.9f, 1.5f, bits, 1, 1, false));
    EXPECT_FALSE(sprite.PointInMask(8.0f, 1.0f, bits, 1, 1, false));
    EXPECT_FALSE(sprite.PointInMask(10.0f, 1.0f, bits, 1, 1, false));
    EXPECT_TRUE(sprite.PointInMask(-100.0f, 1.0f, nullptr, 1, 1, false));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(sprite.PointInMask(nan, 1.0f, bits, 1, 1, true));
    EXPECT_FALSE(sprite.PointInMask(9.0f, inf, bits, 1, 1, false));
    // Truncation toward zero keeps -0.5 in column 0; the floor first moves it out.
    bits[0] = 0x80;
    EXPECT_TRUE(sprite.PointInMask(-0.5f, 0.0f, bits, 1, 1, false));
    EXPECT_FALSE(sprite.PointInMask(-0.5f, 0.0f, bits, 1, 1, true));
}

TEST(SpriteMaskTest, SeparateMasksWrapNegativeFrames)
{
    CSprite sprite;
    SetBox(sprite, 0, 0, 7, 0);
    ASSERT_TRUE(sprite.AllocateOwnedMasks(3));
    sprite.separateMasks = 1;
    EXPECT_EQ(sprite.GetCollisionMask(-1), sprite.ownedMasks[2].bits);
    EXPECT_EQ(sprite.GetCollisionMask(4), sprite.ownedMasks[1].bits);
    sprite.separateMasks = 0;
    EXPECT_EQ(sprite.GetCollisionMask(2), sprite.ownedMasks[0].bits);
    // A box changed after the masks were built: they would be read past their end.
    SetBox(sprite, 0, 0, 15, 3);
    EXPECT_EQ(sprite.GetCollisionMask(0), nullptr);
}

TEST(SpriteMaskTest, DataFileMasksServeOnlyTheirBox)
{
    const uint8_t stored[4] = {0xFF, 0x00, 0x0F, 0xF0};
    CSprite sprite;
    SetBox(sprite, 0, 0, 7, 1);
    sprite.dataMasks = stored;
    sprite.dataMaskCount = 2;
    std::copy(sprite.bbox, sprite.bbox + 4, sprite.dataMaskBox);
    EXPECT_EQ(sprite.GetCollisionMask(1), stored + 2);
    SetBox(sprite, 0, 0, 15, 3);
    EXPECT_EQ(sprite.GetCollisionMask(1), nullptr);
}

TEST(SpriteMaskTest, PixelsAboveTheToleranceAreSolid)
{
    CSprite sprite;
    sprite.width = 4;
    sprite.height = 2;
    const uint32_t pixels[8] = {0x00FFFFFF, 0x01000000, 0x80000000, 0x7F000000,
                                0xFF000000, 0x00000000, 0x81000000, 0xFFFFFFFF};
    struct Case {
        uint32_t tolerance;
        std::vector<std::string> picture;
    };
    const Case cases[] = {
        {0, {".###", "#.##"}},
        {0x7Fu << 24, {"..#.", "#.##"}},
        {0xFEu << 24, {"....", "#..#"}},
    };
    SetBox(sprite, 0, 0, 3, 1);
    for (const Case& c : cases) {
        ASSERT_TRUE(sprite.AllocateOwnedMasks(1));
        sprite.RasteriseMask(nullptr, sprite.ownedMasks[0], pixels, sizeof pixels, SPRITE_MASK_PRECISE, c.tolerance);
        EXPECT_EQ(Picture(sprite, sprite.ownedMasks[0].bits), c.picture) << c.tolerance;
    }
    // The padding bits read the pixels past the box like any other.
    SetBox(sprite, 1, 0, 1, 0);
    ASSERT_TRUE(sprite.AllocateOwnedMasks(1));
    sprite.RasteriseMask(nullptr, sprite.ownedMasks[0], pixels, sizeof pixels, SPRITE_MASK_PRECISE, 0);
    EXPECT_EQ(sprite.ownedMasks[0].bits[0], 0xF6);
    // A box above the frame: indexes below 0 are outside, not read.
    SetBox(sprite, 0, -1, 3, 0);
    ASSERT_TRUE(sprite.AllocateOwnedMasks(1));
    sprite.RasteriseMask(nullptr, sprite.ownedMasks[0], pixels, sizeof pixels, SPRITE_MASK_PRECISE, 0);
    EXPECT_EQ(Picture(sprite, sprite.ownedMasks[0].bits), (std::vector<std::string>{"....", ".###"}));
    // A bitmap without pixels gives no bits.
    sprite.RasteriseMask(nullptr, sprite.ownedMasks[0], nullptr, 0, SPRITE_MASK_PRECISE, 0);
    EXPECT_EQ(Picture(sprite, sprite.ownedMasks[0].bits), (std::vector<std::string>{"....", "...."}));
}

TEST(SpriteMaskTest, ShapesAreInscribedStrictly)
{
    struct Case {
        float right, bottom;
        uint32_t shape;
        std::vector<std::string> picture;
    };
    const Case cases[] = {
        {0, 0, SPRITE_MASK_ELLIPSE, {"#"}},
        {0, 0, SPRITE_MASK_DIAMOND, {"#"}},
        {3, 3, SPRITE_MASK_ELLIPSE, {".##.", "####", "####", ".##."}},
        {3, 3, SPRITE_MASK_DIAMOND, {"....", ".##.", ".##.", "...."}},
        {3, 0, SPRITE_MASK_RECTANGLE, {"...."}},
        {3, 0, 9, {"...."}},
    };
    for (const Case& c : cases) {
        CSprite sprite;
        SetBox(sprite, 0, 0, c.right, c.bottom);
        ASSERT_TRUE(sprite.AllocateOwnedMasks(1));
        std::fill(sprite.ownedMasks[0].bits, sprite.ownedMasks[0].bits + sprite.ownedMasks[0].size, 0xFF);
        sprite.RasteriseMask(nullptr, sprite.ownedMasks[0], nullptr, 0, c.shape, 0);
        EXPECT_EQ(Picture(sprite, sprite.ownedMasks[0].bits), c.picture) << c.right << " shape " << c.shape;
    }
}

TEST(SpriteMaskTest, PreviousMaskIsOredIn)
{
    CSprite sprite;
    sprite.width = 4;
    SetBox(sprite, 0, 0, 3, 0);
    const uint32_t pixels[4] = {0xFF000000, 0, 0, 0};
    ASSERT_TRUE(sprite.AllocateOwnedMasks(2));
    sprite.RasteriseMask(nullptr, sprite.ownedMasks[0], nullptr, 0, SPRITE_MASK_DIAMOND, 0);
    sprite.ownedMasks[0].bits[0] = 0x10;  // column 3
    sprite.RasteriseMask(&sprite.ownedMasks[0], sprite.ownedMasks[1], pixels, sizeof pixels, SPRITE_MASK_PRECISE, 0);
    EXPECT_EQ(Picture(sprite, sprite.ownedMasks[1].bits), (std::vector<std::string>{"#..#"}));
}

TEST(SpriteMaskTest, UnpackedRunsCarryAcrossBytesAndRows)
{
    CSprite sprite;
    SetBox(sprite, 0, 0, 15, 15);  // 2 bytes x 16 rows = 256 bits
    const uint8_t first[] = {0xFF, 0x7F};
    const uint8_t second[] = {0x02, 0x80, 0x8B};  // 3 clear, 1 set, 12 set, then the stream ends
    const uint8_t* streams[] = {first, second};
    const uint32_t sizes[] = {sizeof first, sizeof second};
    sprite.UnpackMasks(streams, sizes, 2);
    ASSERT_EQ(sprite.ownedMaskCount, 2);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(sprite.ownedMasks[0].bits[i], i < 16 ? 0xFF : 0x00) << i;
    }
    EXPECT_EQ(sprite.ownedMasks[1].bits[0], 0x1F);
    EXPECT_EQ(sprite.ownedMasks[1].bits[1], 0xFF);
    EXPECT_EQ(sprite.ownedMasks[1].bits[2], 0x00);
    EXPECT_NE(sprite.ownsMasks, 0);

    sprite.collisionKind = SPRITE_COLLISION_RECTANGLE;
    sprite.UnpackMasks(streams, sizes, 2);
    EXPECT_EQ(sprite.ownedMaskCount, 0);
    EXPECT_EQ(sprite.GetCollisionMask(0), nullptr);
}

// A 10-wide sprite with 2-pixel side borders drawn twice as wide: its centre is copied.
class NineSliceMaskTest : public testing::Test {
protected:
    void SetUp() override
    {
        sprite.width = 10;
        sprite.height = 1;
        SetBox(sprite, 0, 0, 9, 0);
        settings = new CNineSliceData();
        settings->left = 2;
        settings->right = 2;
        settings->enabled = 1;
        sprite.SetNineSlice(settings);
        bits[0] = 0x20;  // column 2 only: the centre's first pixel
    }
    CSprite sprite;
    CNineSliceData* settings = nullptr;
    uint8_t bits[2] = {};
};

TEST_F(NineSliceMaskTest, CentreModesRemapCopies)
{
    // Drawn 20 wide: centre 16 pixels in screen, 8 in unscaled sprite space from x = 1 to 9.
    struct Case {
        int32_t mode;
        float x;
        bool solid;
    };
    const Case cases[] = {
        {1, 1.0f, true},    // repeat: the first copy's first pixel
        {1, 4.0f, true},    // repeat: the second copy starts at 1 + 6 / 2
        {1, 4.6f, false},
        {2, 4.0f, false},   // mirror: the second copy ends with column 2
        {2, 6.6f, true},
        {3, 1.0f, true},    // blank: the first copy stays
        {3, 4.0f, false},   // every later copy is blank
        {4, 1.0f, false},   // hide
        {0, 1.0f, true},    // stretch: the centre's start
    };
    for (const Case& c : cases) {
        settings->tilemode[4] = c.mode;
        EXPECT_EQ(sprite.PointInMask(c.x, 0.0f, bits, 2.0f, 1.0f, true), c.solid) << c.mode << " at " << c.x;
    }
}

TEST_F(NineSliceMaskTest, EmptySourceCentreDoesNotWrap)
{
    settings->left = 5;
    settings->right = 5;
    settings->tilemode[4] = 1;
    bits[0] = 0x00;
    bits[1] = 0x40;  // column 9 only
    // (3 - 5/3) x 3 + 5 = 9: no copy is taken off a centre of width 0.
    EXPECT_TRUE(sprite.PointInMask(3.0f, 0.0f, bits, 3.0f, 1.0f, true));
    EXPECT_FALSE(sprite.PointInMask(0.5f, 0.0f, bits, 3.0f, 1.0f, true));
}

}  // namespace
