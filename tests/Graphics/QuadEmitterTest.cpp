// Quad emitters: vertex order, texture corners, rotation thresholds, mirroring, clipping, crops, tiling and pixels.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"

#include <cmath>
#include <numbers>

namespace {

// Colour without alpha: the emitters take alpha as a separate argument and place it in the top
// byte. kBlack carries its own alpha because it goes straight to the clear and is compared with
// whole pixels.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// A screen position in pixels and a texture position as a fraction of the page, so 16 texels span
// 0 to 1.
struct Corner {
    float x, y, u, v;
};

// The six vertices as TL, TR, BR, BR, BL, TL corners.
void ExpectQuad(const WrittenVertices& w, const Corner* corners, const char* name)
{
    // A failed ASSERT leaves only this helper, before the vertices are indexed; the calling test
    // carries on.
    ASSERT_EQ(w.textured.size(), 6u) << name;
    // Indices into the corners in the order TL, TR, BR, BL. The two triangles share the diagonal
    // from TL to BR.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const Corner& c = corners[order[i]];
        // Positions get a small tolerance because rotated quads come out of sine and cosine.
        EXPECT_NEAR(w.textured[i].x, c.x, 1e-4) << name << " vertex " << i;
        EXPECT_NEAR(w.textured[i].y, c.y, 1e-4) << name << " vertex " << i;
        EXPECT_FLOAT_EQ(w.textured[i].u, c.u) << name << " vertex " << i;
        EXPECT_FLOAT_EQ(w.textured[i].v, c.v) << name << " vertex " << i;
    }
}

// Each test runs inside an open frame with one white page and one entry on it. Most tests wrap a
// draw in Drawing_Capture and check the vertices it wrote, while the last two read real pixels
// back from the screen.
class QuadEmitterTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        // A 16 x 16 white page.
        std::vector<uint32_t> pixels(256, 0xFFFFFFFF);
        // 1024 is the size of the data in bytes: 256 texels of 4 bytes each.
        m_page = GR_Texture_Create(16, 16, reinterpret_cast<const uint8_t*>(pixels.data()), 1024, 6, 0);
        ASSERT_GE(m_page, 0);
        // An 8 x 6 image at (2, 4) on the page, trimmed from a 10 x 10 original in which it sat at
        // (1, 2). The expected corners in the tests below follow from these numbers.
        m_entry = TPageEntry{2, 4, 8, 6, 1, 2, 8, 6, 10, 10, static_cast<int16_t>(m_page)};
    }
    void TearDown() override
    {
        // Closes the frame that SetUp opened, before the base class tears down.
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
    int32_t m_page = -1;
    TPageEntry m_entry{};
};

TEST_F(QuadEmitterTest, EntryQuadsFollowTheirOffsetsCropAndPageRectangle)
{
    // The page rectangle divided by the page size: the left edge is 2 / 16 and the right edge (2 +
    // 8) / 16.
    const float u0 = 2 / 16.0f, v0 = 4 / 16.0f, u1 = 10 / 16.0f, v1 = 10 / 16.0f;
    struct Case {
        const char* name;
        float xo, yo, xs, ys;
        Corner corners[4];
    };
    // The left edge is x + (offset - origin) * scale. The first row gives 20 + (1 - 0) * 1 = 21
    // and the second 20 + (1 - 1) * 2 = 20, with a width of 8 * 2 = 16. With scale -1 it is 20 - 1
    // = 19, and the quad runs left to 11 while u0 stays with its first corner.
    const Case cases[] = {
        {"origin 0, scale 1", 0, 0, 1, 1, {{21, 12, u0, v0}, {29, 12, u1, v0}, {29, 18, u1, v1}, {21, 18, u0, v1}}},
        {"origin on the trimmed corner, scale 2", 1, 2, 2, 2,
         {{20, 10, u0, v0}, {36, 10, u1, v0}, {36, 22, u1, v1}, {20, 22, u0, v1}}},
        {"negative x scale mirrors around the anchor", 0, 0, -1, 1,
         {{19, 12, u0, v0}, {11, 12, u1, v0}, {11, 18, u1, v1}, {19, 18, u0, v1}}},
    };
    for (const Case& c : cases) {
        const WrittenVertices w = Drawing_Capture([&] {
            EXPECT_TRUE(GR_TPE_Draw(&m_entry, c.xo, c.yo, 20, 10, c.xs, c.ys, 0, kWhite, 1.0));
        });
        ExpectQuad(w, c.corners, c.name);
        EXPECT_EQ(w.primType, kPrimTriangleList);
        EXPECT_EQ(w.texture, GR_Texture_GetHandle(m_page));
    }
    EXPECT_FALSE(GR_TPE_Draw(nullptr, 0, 0, 0, 0, 1, 1, 0, kWhite, 1.0));
    TPageEntry missing = m_entry;
    // An id with no texture behind it is refused with false, just like a null entry.
    missing.texture = 999;
    EXPECT_FALSE(GR_TPE_Draw(&missing, 0, 0, 0, 0, 1, 1, 0, kWhite, 1.0));
    // A crop of 0 draws one pixel wide and stays 1.
    TPageEntry flat = m_entry;
    flat.cropWidth = 0;
    const WrittenVertices w = Drawing_Capture([&] { GR_TPE_Draw(&flat, 0, 0, 0, 0, 1, 1, 0, kWhite, 1.0); });
    ASSERT_EQ(w.textured.size(), 6u);
    EXPECT_FLOAT_EQ(w.textured[1].x - w.textured[0].x, 1.0f);
    // The draw writes the corrected width back into the entry it was given, which is why a copy is
    // passed and m_entry keeps its 8.
    EXPECT_EQ(flat.cropWidth, 1);
}

// At 0.0005 radians the one-colour members still draw an upright quad, while the general members
// already rotate. Giving them a common threshold would change what one of the groups draws.
TEST_F(QuadEmitterTest, RotationThresholdsDifferBetweenOneColourAndGeneralMembers)
{
    // Vertices 0 and 1 are the ends of the top edge, and they share exactly the same y only
    // without rotation. Here the angle moves one end by 8 * 0.0005 = 0.004 pixels, which an exact
    // comparison still sees.
    const auto unrotated = [](const WrittenVertices& w) { return w.textured[0].y == w.textured[1].y; };
    const WrittenVertices plain = Drawing_Capture([&] { GR_TPE_Draw(&m_entry, 0, 0, 20, 10, 1, 1, 0.0005f, kWhite, 1); });
    const WrittenVertices general = Drawing_Capture([&] {
        GR_TPE_DrawGeneral(&m_entry, 0, 0, 8, 6, 20, 10, 1, 1, 0.0005f, kWhite, kWhite, kWhite, kWhite, 1);
    });
    const WrittenVertices texturePart = Drawing_Capture([&] { GR_Texture_DrawPart(m_page, 0, 0, 4, 4, 0, 0, 1, 1, 0.0005f, kWhite, 1); });
    const WrittenVertices textureGeneral = Drawing_Capture([&] {
        GR_Texture_DrawGeneral(m_page, 0, 0, 4, 4, 0, 0, 1, 1, 0.0005f, kWhite, kWhite, kWhite, kWhite, 1);
    });
    ASSERT_EQ(plain.textured.size(), 6u);
    ASSERT_EQ(general.textured.size(), 6u);
    EXPECT_TRUE(unrotated(plain));
    EXPECT_FALSE(unrotated(general));
    EXPECT_TRUE(unrotated(texturePart));
    EXPECT_FALSE(unrotated(textureGeneral));
    // A quarter turn counter-clockwise on a y-down screen: the top edge now runs upwards.
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    const WrittenVertices turned = Drawing_Capture([&] { GR_Texture_DrawPart(m_page, 0, 0, 4, 2, 10, 10, 1, 1, quarter, kWhite, 1); });
    // The 4-pixel top edge runs from (10, 10) up to (10, 6), and the 2-pixel side runs right to x
    // = 12. The texture corners stay with their vertices: 4 / 16 = 0.25 and 2 / 16 = 0.125.
    const Corner corners[4] = {{10, 10, 0, 0}, {10, 6, 0.25f, 0}, {12, 6, 0.25f, 0.125f}, {12, 10, 0, 0.125f}};
    ExpectQuad(turned, corners, "quarter turn");
}

TEST_F(QuadEmitterTest, PartsClipToTheTrimmedImage)
{
    // A part lying left of the trimmed image draws nothing and still succeeds.
    TPageEntry wide = m_entry;
    // The part covers columns 0 to 3 and the image now starts at 5, so nothing is left to draw.
    wide.xOffset = 5;
    const WrittenVertices none = Drawing_Capture([&] {
        EXPECT_TRUE(GR_TPE_DrawPart(&wide, 0, 0, 3, 3, 0, 0, 1, 1, 0, kWhite, 1));
    });
    EXPECT_EQ(none.total, 0);
    // A part starting inside the border: moved to the image, clipped to the crop; page scale 1.
    const WrittenVertices part = Drawing_Capture([&] { GR_TPE_DrawPart(&m_entry, 0, 0, 20, 4, 30, 30, 1, 1, 0, kWhite, 1); });
    // The part starts at (0, 0) but the image at (1, 2), so the quad moves to (31, 32). The width
    // 20 - 1 = 19 is cut to the crop of 8, and the height 4 - 2 = 2 fits, which ends v at (4 + 2)
    // / 16.
    const Corner corners[4] = {{31, 32, 2 / 16.0f, 4 / 16.0f}, {39, 32, 10 / 16.0f, 4 / 16.0f},
                               {39, 34, 10 / 16.0f, 6 / 16.0f}, {31, 34, 2 / 16.0f, 6 / 16.0f}};
    ExpectQuad(part, corners, "clipped part");
    // A crop of 0 becomes 1 before the page scale divides by it.
    TPageEntry flat = m_entry;
    flat.cropHeight = 0;
    flat.yOffset = 0;
    const WrittenVertices one = Drawing_Capture([&] { GR_TPE_DrawPart(&flat, 1, 0, 2, 5, 0, 0, 1, 1, 0, kWhite, 1); });
    ASSERT_EQ(one.textured.size(), 6u);
    // A division by a crop height of 0 would show up here as an infinite or NaN v.
    for (const VertexTextured& v : one.textured) EXPECT_TRUE(std::isfinite(v.v));
    EXPECT_FLOAT_EQ(one.textured[2].y - one.textured[0].y, 1.0f);
    // The general member clips by min only and takes no page scale.
    const WrittenVertices general = Drawing_Capture([&] {
        GR_TPE_DrawGeneral(&m_entry, 2, 3, 20, 20, 0, 0, 1, 1, 0, 1, 2, 3, 4, 0.5);
    });
    ASSERT_EQ(general.textured.size(), 6u);
    EXPECT_FLOAT_EQ(general.textured[0].u, (2 + 1) / 16.0f);
    // The width of 20 is cut to the crop of 8 whatever the part's left edge is. u therefore ends
    // at 11 / 16, one texel past the entry's own right edge at 10 / 16.
    EXPECT_FLOAT_EQ(general.textured[1].u, (2 + 1 + 8) / 16.0f);
    EXPECT_EQ(general.textured[0].colour, 0x80000001u);  // 127.5 rounds to 128
    // Vertex 2 is the bottom-right corner, so it takes the third of the four colours.
    EXPECT_EQ(general.textured[2].colour, 0x80000003u);
}

TEST_F(QuadEmitterTest, CornerIdsMarkTheSameCornersInEveryMember)
{
    GR_SetCornerIdsEnabled(true);
    // Bits 0 and 16 of the colour hold the corner: TL has neither, TR bit 0, BR bit 16 and BL
    // both. The general draw passes 0x101011 with bit 0 already set and still expects 0x101010 at
    // TL, so the old bits must be cleared before the id goes in.
    const uint32_t expected[4] = {0xFF101010, 0xFF101011, 0xFF111010, 0xFF111011};
    const WrittenVertices one = Drawing_Capture([&] { GR_TPE_Draw(&m_entry, 0, 0, 0, 0, 1, 1, 0, 0x101010, 1); });
    const WrittenVertices general = Drawing_Capture([&] {
        GR_Texture_DrawGeneral(m_page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x101011, 0x101011, 0x101011, 0x101011, 1);
    });
    // The switch is global, so left on it would alter the vertex colours of later draws.
    GR_SetCornerIdsEnabled(false);
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(one.textured[i].colour, expected[corner[i]]) << i;
        EXPECT_EQ(general.textured[i].colour, expected[corner[i]]) << i;
    }
}

TEST_F(QuadEmitterTest, WholeTexturesSimpleDrawsAndPositions)
{
    CTexture* record = GR_Texture_Find(m_page);
    const WrittenVertices whole = Drawing_Capture([&] { GR_Texture_Draw(m_page, 8, 8, 20, 20, 0.5f, 0.5f, 0, kWhite, 1); });
    // The origin is scaled too: 20 - 8 * 0.5 = 16, and 16 texels at half scale reach 24.
    const Corner wholeCorners[4] = {{16, 16, 0, 0}, {24, 16, 1, 0}, {24, 24, 1, 1}, {16, 24, 0, 1}};
    ExpectQuad(whole, wholeCorners, "whole texture");
    GR_Draw_SetAlpha(0.5);
    const WrittenVertices simple = Drawing_Capture([&] { GR_TPE_DrawSimple(&m_entry, 10, 10); });
    ASSERT_EQ(simple.textured.size(), 6u);
    // The entry's offset still applies: 10 + 1 = 11.
    EXPECT_EQ(simple.textured[0].x, 11.0f);
    // The drawing alpha of 0.5 becomes 0x7F here, while 0.5 passed as an argument to
    // GR_TPE_DrawGeneral becomes 0x80. The two paths round 127.5 differently.
    EXPECT_EQ(simple.textured[0].colour, 0x7FFFFFFFu);
    const WrittenVertices pos = Drawing_Capture([&] { GR_TPE_DrawPos(&m_entry, 0, 0, 5, 1, 6, 7, -1, 8, 0x0000FF, 1); });
    // The four points are used as given, in the order TL, TR, BR, BL, without adding the entry's
    // offset of (1, 2).
    const Corner posCorners[4] = {{0, 0, 2 / 16.0f, 4 / 16.0f}, {5, 1, 10 / 16.0f, 4 / 16.0f},
                                  {6, 7, 10 / 16.0f, 10 / 16.0f}, {-1, 8, 2 / 16.0f, 10 / 16.0f}};
    ExpectQuad(pos, posCorners, "four points");
    EXPECT_EQ(pos.textured[0].colour, 0xFF0000FFu);
    // Texture-id members need the texture ready: a placeholder page draws nothing.
    const int32_t placeholder = GR_Texture_CreatePage(nullptr, 0, 0, false);
    EXPECT_FALSE(GR_Texture_Draw(placeholder, 0, 0, 0, 0, 1, 1, 0, kWhite, 1));
    EXPECT_FALSE(GR_Texture_DrawSimple(placeholder, 0, 0));
    // Last: this changes the record.
    record->width = 0;
    const WrittenVertices empty = Drawing_Capture([&] { GR_Texture_Draw(m_page, 0, 0, 0, 0, 1, 1, 0, kWhite, 1); });
    // Only the width was cleared, yet both sides fall back to 8, and the whole page is still
    // mapped from 0 to 1.
    const Corner emptyCorners[4] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {8, 8, 1, 1}, {0, 8, 0, 1}};
    ExpectQuad(empty, emptyCorners, "a record without size is drawn 8 x 8");
}

TEST_F(QuadEmitterTest, TextureTilesCoverTheAreaFromTheirFirstColumnAndRefuseTinySteps)
{
    struct Case {
        const char* name;
        float x, xs;
        bool horizontal, vertical;
        bool result;
        int32_t fans;
    };
    // The area is 64 x 48 and a tile is 16 wide, which gives 4 x 3 tiles. 1048581 is 65536 * 16 +
    // 5, so the columns start at -11, 5, 21, 37 and 53, five in all. Scale 0.01 makes a step of
    // 0.16 pixels, and scale -1 a step of -16; both are refused.
    const Case cases[] = {
        {"both directions", 0, 1, true, true, true, 4 * 3},
        {"a far anchor finds its first column by division", 1048581.0f, 1, true, true, true, 5 * 3},
        {"one row", 0, 1, true, false, true, 4},
        {"one tile", 3, 1, false, false, true, 1},
        {"a step under a pixel", 0, 0.01f, true, true, false, 0},
        {"mirrored tiles have no positive step", 0, -1, true, true, false, 0},
    };
    for (const Case& c : cases) {
        bool result = false;
        const WrittenVertices w = Drawing_Capture([&] {
            result = GR_Texture_DrawTiled(m_page, 0, 0, c.x, 0, c.xs, 1, c.horizontal, c.vertical, 0, 0, 64, 48, kWhite, 1);
        });
        EXPECT_EQ(result, c.result) << c.name;
        // Each tile is a triangle fan of its own, so the number of requests equals the number of
        // tiles.
        EXPECT_EQ(w.requests, c.fans) << c.name;
        if (c.fans > 0) {
            EXPECT_EQ(w.primType, kPrimTriangleFan) << c.name;
        }
    }
}

TEST_F(QuadEmitterTest, EntryTilesCoverTheViewInRunsWithinTheBatchLimit)
{
    struct Case {
        const char* name;
        int16_t original;
        float scale;
        bool result;
        int32_t vertices;
        int32_t requests;
    };
    // The view is (0, 0, 64, 48) widened by 0.999 on each side.
    const Case cases[] = {
        {"16-pixel tiles", 16, 1, true, 7 * 6 * 6, 1},
        {"1-pixel tiles in two runs", 1, 1, true, 67 * 51 * 6, 2},
        {"an original width of 0", 0, 1, false, 0, 0},
        {"a step under one pixel", 16, 0.01f, false, 0, 0},
        {"a scale under the minimum", 16, 0.00001f, false, 0, 0},
    };
    for (const Case& c : cases) {
        TPageEntry entry = m_entry;
        // The original size sets the step between tiles, not the crop: with an original size of 1
        // the 8-pixel image is repeated at every pixel.
        entry.originalWidth = entry.originalHeight = c.original;
        bool result = false;
        const WrittenVertices w = Drawing_Capture([&] {
            result = GR_TPE_DrawTiled(&entry, 0, 0, 3, 3, c.scale, c.scale, true, true, 0, 0, 0, 0, kWhite, 1);
        });
        EXPECT_EQ(result, c.result) << c.name;
        // Six vertices per tile. With 1-pixel steps that is 67 * 51 = 3417 tiles or 20502
        // vertices, more than one request takes, so they are split into two runs.
        EXPECT_EQ(w.total, c.vertices) << c.name;
        EXPECT_EQ(w.requests, c.requests) << c.name;
        EXPECT_EQ(w.total % 6, 0) << c.name;
    }
    // Without tiling: one ordinary quad at the anchor.
    const WrittenVertices single = Drawing_Capture([&] {
        GR_TPE_DrawTiled(&m_entry, 0, 0, 20, 10, 1, 1, false, false, 0, 0, 0, 0, kWhite, 1);
    });
    EXPECT_EQ(single.total, 6);
}

TEST_F(QuadEmitterTest, ADataFilePageDrawsAsQuadsWithExactPixels)
{
    // A 4 x 4 page of sixteen colours; entry 0 names its middle 2 x 2 texels.
    std::vector<uint32_t> texels(16);
    // Gives each texel its own colour, so a swapped or shifted texel is noticed. For i = 5, red
    // and blue are 0x50 and green is 255 - 80 = 0xAF, which makes 0xFF50AF50.
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000 | (i * 16) | ((255 - i * 16) << 8) | (i << 20);
    for (bool png : {false, true}) {
        SCOPED_TRACE(png ? "PNG page" : "raw page");
        TestTexturePages pages({{1, 1, 2, 2, 0, 0, 2, 2, 2, 2, 0}}, {TestPage{4, 4, texels, png}});
        TPageEntry* entry = pages.Entry(0);
        ASSERT_EQ(entry->texture, pages.PageTexture(0));
        ASSERT_NE(GR_Texture_Find(entry->texture)->deviceTexture, nullptr);
        EXPECT_EQ(GR_Texture_Find(entry->texture)->width, 4);  // from the image's header
        // With interpolation on, neighbouring texels would blend at the block edges and the exact
        // comparisons below would fail.
        GR_Texture_SetInterpolation(false);
        GR_Draw_Clear(kBlack);
        // Scaled by 4: each texel covers a 4 x 4 block; then a quarter turn of the same entry.
        ASSERT_TRUE(GR_TPE_Draw(entry, 0, 0, 8, 8, 4, 4, 0, kWhite, 1));
        const float quarter = static_cast<float>(std::numbers::pi / 2);
        ASSERT_TRUE(GR_TPE_Draw(entry, 0, 0, 32, 40, 4, 4, quarter, kWhite, 1));
        const std::vector<uint32_t> pixels = ScreenPixels();
        const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
        for (int ty = 0; ty < 2; ++ty) {
            for (int tx = 0; tx < 2; ++tx) {
                // The entry starts at texel (1, 1) of a page 4 wide, so (tx, ty) = (1, 0) is texel
                // 1 * 4 + 2 = 6.
                const uint32_t texel = texels[static_cast<size_t>(1 + ty) * 4 + 1 + tx];
                for (int dy = 0; dy < 4; ++dy) {
                    for (int dx = 0; dx < 4; ++dx) {
                        EXPECT_EQ(at(8 + tx * 4 + dx, 8 + ty * 4 + dy), texel) << tx << "," << ty;
                        // Turned a quarter counter-clockwise about (32, 40): texel column -> upwards rows.
                        EXPECT_EQ(at(32 + ty * 4 + dy, 40 - (tx + 1) * 4 + dx), texel) << "turned " << tx << "," << ty;
                    }
                }
            }
        }
        // These three pixels lie just outside the quads, which cover 8 to 15 and 32 to 39 in both
        // directions, so a quad one pixel too large fails here.
        EXPECT_EQ(at(7, 8), kBlack);
        EXPECT_EQ(at(16, 16), kBlack);
        EXPECT_EQ(at(40, 40), kBlack);
    }
}

TEST_F(QuadEmitterTest, EngineTexturesAndShapesDrawAgainAfterADeviceRebuild)
{
    std::vector<uint32_t> texels(4, 0xFF30A0F0);
    TestTexturePages pages({{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0}}, {TestPage{2, 2, texels, true}});
    // The frame from SetUp is closed before the device under it is replaced.
    GR_D3D_FinishFrame(false);
    GR_D3D_RecreateDevice();
    ASSERT_NE(GR_D3D_Device().device, nullptr);
    // A new Direct3D 11 device starts with default pipeline state, so the engine's states have to
    // be applied again before drawing.
    g_RenderStateManager.ApplyAllStates();
    // Opens a frame on the new device, both for the draws below and for TearDown, which finishes
    // it.
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_Draw_Clear(kBlack);
    // The page's and the default texture's device parts come back from their kept data when next used.
    ASSERT_TRUE(GR_TPE_Draw(pages.Entry(0), 0, 0, 4, 4, 2, 2, 0, kWhite, 1));
    GR_Draw_SetColour(0x00FF00);
    GR_Draw_SetOffsets(0, 0);
    GR_Draw_Rectangle(20, 4, 24, 8, false);
    const std::vector<uint32_t> pixels = ScreenPixels();
    EXPECT_EQ(pixels[5 * kWidth + 5], 0xFF30A0F0u);
    EXPECT_EQ(pixels[5 * kWidth + 21], 0xFF00FF00u);
}

}  // namespace
