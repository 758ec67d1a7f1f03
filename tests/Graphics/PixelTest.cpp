// Pixels drawn through the built-in shaders and state objects, read back and compared with colours computed here.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Lights.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"
#include "Files/Graphics_API/DirectX11/TextureTargets.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// Each test sets render states, lights, textures or targets, draws simple geometry and compares
// pixels read back from the GPU with values worked out by hand. The fixture opens a frame around
// each test, and render states go through the global manager, reached by the reference m. States
// keep their value until they are set again, so within a test a later step builds on what earlier
// steps left. Colours are packed with alpha in the top byte, then blue, green and red. Blended,
// fogged and lit results are compared with a tolerance of 1 per channel, while unblended ones must
// match exactly.
class PixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
    }
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
    RenderStateManager& m = g_RenderStateManager;
};

uint32_t FloatBits(float f)
{
    // Render states take 32-bit integers, so a float state is passed as its bit pattern and not
    // converted: 16000.0f becomes 0x467A0000.
    return __builtin_bit_cast(uint32_t, f);
}

TEST_F(PixelTest, BlendEquationsAndAlphaFactorsMatchTheirFormulas)
{
    constexpr uint32_t kDest = 0xFF808080;
    constexpr uint32_t kSource = 0xFF80C040;  // red 0x40, green 0xC0, blue 0x80
    struct Case {
        const char* name;
        uint32_t equation;
        uint32_t expected;
    };
    // All factors are one here, so each channel is the bare equation clamped to 0..255. Adding
    // gives red 0x40 + 0x80 = 0xC0, while green and blue overflow to 0xFF. Destination minus
    // source leaves only red, 0x80 - 0x40 = 0x40, and alpha cancels to 0.
    const Case cases[] = {
        {"add", 0, 0xFFFFFFC0},
        {"reverse subtract: destination minus source", 1, 0x00000040},
        {"subtract: source minus destination", 2, 0x00004000},
        {"minimum", 3, 0xFF808040},
        {"maximum", 4, 0xFF80C080},
    };
    for (const Case& c : cases) {
        GR_Draw_Clear(kDest);
        m.SetRenderState(RS_BlendEnable, 1);
        // The same factor goes to colour and alpha, so one formula covers all four channels.
        for (int id : {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha}) m.SetRenderState(id, 2);
        m.SetRenderState(RS_BlendOp, c.equation);
        m.SetRenderState(RS_BlendOpAlpha, c.equation);
        DrawRect(0, 0, 16, 16, kSource);
        EXPECT_TRUE(ColoursNear(ScreenPixel(8, 8), c.expected, 1)) << c.name << ": " << std::hex << ScreenPixel(8, 8);
    }
    // A colour factor given for alpha blends with its alpha counterpart: source colour -> source alpha.
    GR_Draw_Clear(0xFF000000);
    // The loop ended on the maximum equation, so both equations return to add before the factors
    // are tested. RS_SrcBlend keeps its value of one from the loop.
    m.SetRenderState(RS_BlendOp, 0);
    m.SetRenderState(RS_BlendOpAlpha, 0);
    m.SetRenderState(RS_DestBlend, 1);
    m.SetRenderState(RS_SrcBlendAlpha, 3);
    m.SetRenderState(RS_DestBlendAlpha, 1);
    // Alpha comes out as 0x80 * 0x80 / 0xFF, about 0x40. The destination alpha of 0xFF is
    // multiplied by zero and adds nothing.
    DrawRect(0, 0, 16, 16, 0x80FFFFFF);
    EXPECT_TRUE(ColoursNear(ScreenPixel(8, 8), 0x40FFFFFF, 1)) << std::hex << ScreenPixel(8, 8);
}

TEST_F(PixelTest, CullModesRemoveClockwiseOrCounterClockwiseTrianglesAndPointFillDrawsWireframe)
{
    struct Case {
        uint32_t cull;
        bool clockwiseShown;
        bool counterShown;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}}) {
        GR_Draw_Clear(0xFF000000);
        m.SetRenderState(RS_CullMode, c.cull);
        // Both triangles share one batch and so one cull state, and each pass shows at once which
        // winding survives.
        auto* v = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, 6));
        ASSERT_NE(v, nullptr);
        // Clockwise on screen at the left, counter-clockwise at the right.
        v[0] = {0, 0, 0, 0xFFFFFFFF};
        v[1] = {20, 0, 0, 0xFFFFFFFF};
        v[2] = {0, 20, 0, 0xFFFFFFFF};
        v[3] = {30, 0, 0, 0xFFFFFFFF};
        v[4] = {30, 20, 0, 0xFFFFFFFF};
        v[5] = {50, 0, 0, 0xFFFFFFFF};
        // Pixels (4, 4) and (34, 4) lie well inside their triangles, away from edges where
        // rasterisation rules would decide.
        EXPECT_EQ(ScreenPixel(4, 4) == 0xFFFFFFFF, c.clockwiseShown) << "cull " << c.cull;
        EXPECT_EQ(ScreenPixel(34, 4) == 0xFFFFFFFF, c.counterShown) << "cull " << c.cull;
    }
    // Culling goes off again so that the winding of the rectangle cannot affect the fill checks.
    m.SetRenderState(RS_CullMode, 0);
    struct FillCase {
        uint32_t fill;
        bool interior;
    };
    for (const FillCase& c : {FillCase{1, false}, FillCase{2, false}, FillCase{3, true}}) {
        GR_Draw_Clear(0xFF000000);
        m.SetRenderState(RS_FillMode, c.fill);
        DrawRect(8, 8, 40, 40, 0xFFFFFFFF);
        // The rectangle's diagonals cross at (24, 24), so (24, 30) is clear of the outline and of
        // whichever diagonal splits it into triangles. Only a solid fill can light it.
        EXPECT_EQ(ScreenPixel(24, 30) == 0xFFFFFFFF, c.interior) << "fill " << c.fill;
    }
}

TEST_F(PixelTest, AlphaTestAtReferenceZeroDropsOnlyTransparentPixels)
{
    GR_Draw_Clear(0xFF0000FF);
    // Without blending a pixel that passes is stored unchanged, alpha included, so the second
    // rectangle reads back with its alpha of 1. The first has alpha 0, fails the test and leaves
    // the red clear colour.
    m.SetRenderState(RS_BlendEnable, 0);
    m.SetRenderState(RS_AlphaTest, 1);
    m.SetRenderState(RS_AlphaRef, 0);
    DrawRect(0, 0, 8, 8, 0x0000FF00);
    DrawRect(8, 0, 16, 8, 0x0100FF00);
    EXPECT_EQ(ScreenPixel(4, 4), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(12, 4), 0x0100FF00u);
}

TEST_F(PixelTest, FogIsLinearInViewDepth)
{
    // The default view sits 16000 in front of depth 0: fog from 16000 to 16100 puts a depth of 50
    // halfway and anything beyond 100 in full fog.
    GR_Draw_Clear(0xFF000000);
    m.SetRenderState(RS_FogEnable, 1);
    m.SetRenderState(RS_FogColour, 0xFFFFFFFF);
    m.SetRenderState(RS_FogStart, FloatBits(16000.0f));
    m.SetRenderState(RS_FogEnd, FloatBits(16100.0f));
    // Black geometry under white fog shows the fog amount directly as grey: (16050 - 16000) / 100
    // is one half, or 0x80. Depth -100 lies at distance 15900, before the fog starts, and stays
    // black.
    DrawRect(0, 0, 8, 8, 0xFF000000, 50.0f);
    DrawRect(8, 0, 16, 8, 0xFF000000, 500.0f);
    DrawRect(16, 0, 24, 8, 0xFF000000, -100.0f);
    EXPECT_TRUE(ColoursNear(ScreenPixel(4, 4), 0xFF808080, 1)) << std::hex << ScreenPixel(4, 4);
    EXPECT_EQ(ScreenPixel(12, 4), 0xFFFFFFFFu);
    EXPECT_EQ(ScreenPixel(20, 4), 0xFF000000u);
}

TEST_F(PixelTest, LightingAddsLightsWithoutFalloffAndNothingForDegenerateGeometry)
{
    GR_Draw_Clear(0xFF000000);
    GR_SetLightingEnable(true);
    GR_Light_SetAmbient(0xFF202020);
    // Directional light shining into the screen in red; a green point light 50 in front of x = 30.5
    // with range 52, which reaches only the vertex straight behind it; a blue point light sitting
    // exactly on the vertex at x = 60.5.
    // The setters take colours without alpha: lights are opaque.
    GR_Light_SetDirectional(0, 0, 0, 1, 0x0000FF);
    // The vertex at x = 20.5 is about 51 from this light and within its range, so its normal alone
    // keeps it at ambient. Those at 4.5, 10.5 and 60.5 are more than 52 away.
    GR_Light_SetPoint(1, 30.5f, 4.5f, -50, 52, 0x00FF00);
    // This light lies in the plane of the vertices, at right angles to their normals, so it adds
    // no blue to any of them.
    GR_Light_SetPoint(2, 60.5f, 4.5f, 0, 100, 0xFF0000);
    for (int i = 0; i < 3; ++i) GR_Light_Enable(i, true);
    GR_Light_Enable(kLightCount, true);  // outside the table: ignored
    struct Case {
        float x;
        float nz;
        uint32_t expected;
    };
    const Case cases[] = {
        {4.5f, -1, 0xFF2020FF},   // red and ambient only
        {10.5f, 0, 0xFF202020},   // a zero normal: ambient only, no NaN
        {30.5f, -1, 0xFF20FFFF},  // the point light at distance 50 adds full green: no falloff
        {60.5f, -1, 0xFF2020FF},  // a light on the vertex adds nothing, no NaN
        {20.5f, 1, 0xFF202020},   // facing away from everything
    };
    constexpr int kCases = sizeof(cases) / sizeof(cases[0]);
    auto* v = static_cast<VertexNormal*>(VertexBuilder_Alloc(kPrimPointList, nullptr, kStrideNormal, kCases));
    ASSERT_NE(v, nullptr);
    // Each point is centred on a pixel, so truncating its x to an integer finds the pixel it
    // lights. The white vertex colour leaves the light sum unchanged.
    for (int i = 0; i < kCases; ++i) v[i] = {cases[i].x, 4.5f, 0, 0, 0, cases[i].nz, 0xFFFFFFFF, 0, 0};
    for (const Case& c : cases) {
        const uint32_t got = ScreenPixel(static_cast<int32_t>(c.x), 4);
        EXPECT_TRUE(ColoursNear(got, c.expected, 1)) << "x " << c.x << ": " << std::hex << got;
    }
    // Lighting is switched on globally, outside the render state manager, and has to be turned off
    // here by the test itself.
    GR_SetLightingEnable(false);
}

TEST_F(PixelTest, ATexturedQuadSamplesItsTexture)
{
    const uint32_t texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(reinterpret_cast<const uint8_t*>(texels), sizeof(texels), 2, 2,
                                                   nullptr, kFormatRGBA8, 0);
    // Without interpolation each texel fills a flat 8 x 8 block of the 16 x 16 quad, so the pixels
    // must equal the texels exactly.
    GR_Texture_SetInterpolation(false);
    GR_Draw_Clear(0xFF000000);
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleStrip, t, kStrideTextured, 4));
    ASSERT_NE(v, nullptr);
    // The texture coordinates come first in this vertex, followed by the colour and then the
    // position.
    v[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0};
    v[1] = {1, 0, 0xFFFFFFFF, 16, 0, 0};
    v[2] = {0, 1, 0xFFFFFFFF, 0, 16, 0};
    v[3] = {1, 1, 0xFFFFFFFF, 16, 16, 0};
    EXPECT_EQ(ScreenPixel(4, 4), texels[0]);
    EXPECT_EQ(ScreenPixel(12, 4), texels[1]);
    EXPECT_EQ(ScreenPixel(4, 12), texels[2]);
    EXPECT_EQ(ScreenPixel(12, 12), texels[3]);
    EXPECT_TRUE(GR_D3D_FreeTexture(t));
}

TEST_F(PixelTest, GeneratedMipLevelOfAOnePixelHighTextureAveragesNeighbours)
{
    std::vector<uint32_t> row(300);
    // The channels follow different patterns and alpha alternates between 0x01 and 0xFF, so
    // swapped channels or colours weighted by alpha would show up. Pixels 0 and 1 are 0x01100000
    // and 0xFF100307, which average to 0x80100103.
    for (uint32_t i = 0; i < 300; ++i) row[i] = ((i * 7) & 0xFF) | (((i * 3) & 0xFF) << 8) | (0x10u << 16) | ((i & 1 ? 0xFFu : 0x01u) << 24);
    D3DTexture* t = GR_D3D_CreateTextureFromPixels(reinterpret_cast<const uint8_t*>(row.data()), 1200, 300, 1, nullptr,
                                                   kFormatRGBA8, 0);
    SetupD3DTexture(t, 1, nullptr, 0, 0);
    ASSERT_NE(t->device, nullptr);
    // The width halves, rounding down, through 300, 150, 75, 37, 18, 9, 4, 2 and 1, which makes
    // nine levels, while the height stays at 1.
    EXPECT_EQ(t->device->desc.MipLevels, 9u);
    EXPECT_NE(t->flags & kTexHasMipChain, 0u);
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> level1 = GraphicsTest_ReadTexture(t->device->texture, 1, &w, &h);
    ASSERT_EQ(w, 150u);
    ASSERT_EQ(h, 1u);
    for (uint32_t i = 0; i < 150; ++i) {
        uint32_t expected = 0;
        for (int c = 0; c < 4; ++c) {
            const uint32_t a = (row[2 * i] >> (8 * c)) & 0xFF;
            const uint32_t b = (row[2 * i + 1] >> (8 * c)) & 0xFF;
            // Each channel is averaged on its own and rounded down.
            expected |= ((a + b) >> 1) << (8 * c);
        }
        ASSERT_EQ(level1[i], expected) << "pixel " << i;
    }
    // A 1 x 1 texture gets one level.
    D3DTexture* one = GR_D3D_CreateTexture(1, 1, 0, 0, kFormatRGBA8);
    SetupD3DTexture(one, 1, nullptr, 0, 0);
    ASSERT_NE(one->device, nullptr);
    EXPECT_EQ(one->device->desc.MipLevels, 1u);
    GR_D3D_FreeTexture(one);
    GR_D3D_FreeTexture(t);
}

TEST_F(PixelTest, TheTargetStackTakesSevenPushesAboveTheScreenTarget)
{
    for (int i = 0; i < kTargetStackSize - 1; ++i) EXPECT_TRUE(GR_D3D_PushRenderTargets()) << i;
    EXPECT_FALSE(GR_D3D_PushRenderTargets());
    // This pops once more than the pushes that succeeded. The extra pop must leave the index at 0
    // and not take it below.
    for (int i = 0; i < kTargetStackSize; ++i) GR_D3D_PopRenderTargets();
    EXPECT_EQ(GR_D3D_TargetStackIndex(), 0);
    // A render target drawn into and bound as a surface cannot be freed; the screen target can.
    D3DTexture* surface = GR_D3D_CreateTexture(8, 8, 0, kCreateRenderTarget, kFormatRGBA8);
    GR_D3D_PushRenderTargets();
    GR_D3D_SetRenderTarget(0, surface, nullptr);
    GR_Draw_Clear(0xFF00FFFF);
    // The refused call must leave the texture intact, because its contents are read back further
    // down.
    EXPECT_FALSE(GR_D3D_FreeTexture(surface));
    GR_D3D_PopRenderTargets();
    // Popping alone is not relied on to release the texture: it is also forgotten as a target
    // before the final free, which is then expected to succeed. The read-back sits between the two
    // because it needs the texture alive.
    GR_D3D_ForgetTarget(surface);
    const std::vector<uint32_t> pixels = GraphicsTest_ReadTexture(surface->device->texture, 0, nullptr, nullptr);
    EXPECT_EQ(pixels[0], 0xFF00FFFFu);
    EXPECT_TRUE(GR_D3D_FreeTexture(surface));
}

}  // namespace
