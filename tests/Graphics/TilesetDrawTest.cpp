// Tile-set drawing on a real device: a part of a page entry (also mirrored and turned), and a tile set made from a bitmap.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Background/CBackground.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"

namespace {

// White is passed as the corner colour and leaves the texels untinted. Black carries its alpha
// because it is also compared with pixels read back.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// Every test runs inside a started frame. Interpolation is off, so a scaled texel becomes a block
// of one colour and pixels can be compared exactly.
class TilesetDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Texture_SetInterpolation(false);
    }
    // The frame is finished before the base class takes the device down.
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
};

TEST_F(TilesetDrawTest, APartOfThePageEntryDrawsItsTexelsMirroredAndTurnedInDegrees)
{
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; ++i) {
        // Blue rises and green falls by 15 per texel, so no two texels are alike and a wrong one
        // is noticed. Texel 5, at (1, 1), is 0xFF4BB440.
        texels[i] = 0xFF000000u | (i * 15u) << 16 | (255u - i * 15u) << 8 | 0x40u;
    }
    TestTexturePages pages({{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}}, {TestPage{4, 4, texels}});
    CBackground tiles;
    tiles.pageEntry = pages.Entry(0);
    tiles.width = tiles.height = 4;
    GR_Draw_Clear(kBlack);
    // The 2 x 2 part at (1, 1), scaled by 4: plain at (8, 8), mirrored leftwards from (60, 8), and a
    // quarter turn (90 degrees, counter-clockwise on screen) about (32, 40).
    ASSERT_TRUE(tiles.DrawTile(1, 1, 2, 2, 8, 8, 4, 4, 0, kWhite, kWhite, kWhite, kWhite, 1));
    ASSERT_TRUE(tiles.DrawTile(1, 1, 2, 2, 60, 8, -4, 4, 0, kWhite, kWhite, kWhite, kWhite, 1));
    ASSERT_TRUE(tiles.DrawTile(1, 1, 2, 2, 32, 40, 4, 4, 90, kWhite, kWhite, kWhite, kWhite, 1));
    // The screen is read once after all three draws, which lie far enough apart not to overlap.
    const std::vector<uint32_t> pixels = ScreenPixels();
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 2; ++tx) {
            const uint32_t texel = texels[static_cast<size_t>(1 + ty) * 4 + 1 + tx];
            // d runs over the 4 x 4 pixels that one texel covers at scale 4.
            for (int d = 0; d < 16; ++d) {
                const int dx = d % 4;
                const int dy = d / 4;
                EXPECT_EQ(at(8 + tx * 4 + dx, 8 + ty * 4 + dy), texel) << tx << "," << ty;
                // Mirroring runs leftwards from x = 60: the part's first column covers 56 to 59
                // and its second 52 to 55.
                EXPECT_EQ(at(60 - (tx + 1) * 4 + dx, 8 + ty * 4 + dy), texel) << "mirrored " << tx << "," << ty;
                // After the turn the part's x runs up the screen and its y to the right. The first
                // texel covers x 32 to 35 and y 36 to 39, with the next one in x above it.
                EXPECT_EQ(at(32 + ty * 4 + dy, 40 - (tx + 1) * 4 + dx), texel) << "turned " << tx << "," << ty;
            }
        }
    }
    // These pixels touch the drawn parts from outside, so a neighbouring texel or a size one pixel
    // too large would show.
    EXPECT_EQ(at(7, 8), kBlack);
    EXPECT_EQ(at(16, 8), kBlack);
    EXPECT_EQ(at(51, 8), kBlack);
}

TEST_F(TilesetDrawTest, ABitmapTileSetGetsItsTextureAndAnOwnedEntry)
{
    CBackground tiles;
    tiles.bitmap = new CBitmap32();
    tiles.bitmap->InitFilled(3, 2, 0x20FF20);
    // The texture has to exist before the entry is made, because the entry takes over its number.
    tiles.CreateTexture();
    ASSERT_GE(tiles.texture, 0);
    tiles.MakeOwnPageEntry();
    ASSERT_NE(tiles.pageEntry, nullptr);
    EXPECT_EQ(tiles.ownsPageEntry, 1);
    EXPECT_EQ(tiles.pageEntry->texture, tiles.texture);
    EXPECT_EQ(tiles.pageEntry->originalWidth, 3);
    // The owned entry is no entry of the data file: callers tell it apart.
    EXPECT_EQ(GR_TPE_FromAddress(tiles.GetTexture()), nullptr);
    GR_Draw_Clear(kBlack);
    // 3 x 2 texels at scale 2 cover x 10 to 15 and y 10 to 13, so (15, 13) is the last corner and
    // (16, 13) is outside.
    ASSERT_TRUE(tiles.DrawTile(0, 0, 3, 2, 10, 10, 2, 2, 0, kWhite, kWhite, kWhite, kWhite, 1));
    EXPECT_EQ(ScreenPixel(10, 10), 0xFF20FF20u);
    EXPECT_EQ(ScreenPixel(15, 13), 0xFF20FF20u);
    EXPECT_EQ(ScreenPixel(16, 13), kBlack);
    // The number is kept because Free resets the field to -1.
    const int32_t texture = tiles.texture;
    tiles.Free();
    EXPECT_EQ(tiles.texture, -1);
    EXPECT_EQ(tiles.pageEntry, nullptr);
    EXPECT_EQ(GR_Texture_Find(texture), nullptr) << "the texture went with the record";
}

TEST_F(TilesetDrawTest, AnEntryThatIsNoLoadedPageEntryIsNotDrawn)
{
    // The entry has plausible values but lives on the stack, so DrawTile must refuse it for not
    // being a loaded one.
    TPageEntry loose{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
    CBackground tiles;
    tiles.pageEntry = &loose;
    EXPECT_FALSE(tiles.DrawTile(0, 0, 4, 4, 0, 0, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1));
    // The record does not own this entry, so the pointer is dropped before tiles is destroyed.
    tiles.pageEntry = nullptr;
}

}  // namespace
