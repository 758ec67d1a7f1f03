// Vector sprites drawn on a real device: solid and baked colours, frames, clipping layers, fringes, the cache and its built-ins.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/DrawSwitches.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteVectorDraw.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Sprite/VectorLoad.h"
#include "Harness/VectorPayloadWriter.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kRed = 0xFF2010E0u;
constexpr uint32_t kGreen = 0xFF30C040u;
constexpr uint32_t kBlue = 0xFFD05010u;
constexpr uint32_t kWhite = 0xFFFFFFu;

uint64_t g_Frame = 0;

// A square in twips ([x0, x1] x [y0, y1] pixels times 20).
SwfItemWords SquareItem(float x0, float y0, float x1, float y1, uint32_t colour)
{
    SwfItemWords item;
    item.shape = VectorWriter_Square(20 * x0, 20 * y0, 20 * x1, 20 * y1, colour);
    return item;
}

SwfWords Swf(std::vector<SwfItemWords> items, std::vector<SwfFrameWords> frames)
{
    SwfWords swf;
    swf.items = std::move(items);
    swf.frames = std::move(frames);
    const float bounds[4] = {0, 1280, 0, 960};
    std::copy_n(bounds, 4, swf.bounds);
    return swf;
}

SwfFrameWords Frame(std::vector<SwfObjectWords> objects)
{
    SwfFrameWords f;
    f.objects = std::move(objects);
    return f;
}

class VectorSpriteDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        Sprite_Init();
        Sprite_ListenForDeletes();
        GR_Draw_ResetSwitches();
        VectorCache_DropAll(true);
        g_Frame = 100;
        VectorCache_SetClock([] { return g_Frame; });
        // Clipping layers need a stencil buffer: the surface's depth buffer has one.
        m_surface = GR_Surface_Create(kWidth, kHeight, -1, 6);
        ASSERT_GE(m_surface, 0);
        ASSERT_TRUE(GR_Surface_HasDepth(m_surface));
        ASSERT_TRUE(GR_Surface_SetTarget(0, m_surface, -1));
        GR_D3D_Clear(kClear, 1.0f, 0, kClearAll);
    }
    void TearDown() override
    {
        GR_Surface_ResetTarget();
        m_sprites.clear();
        VectorCache_DropAll(true);
        VectorCache_SetClock(nullptr);
        GR_Draw_ResetSwitches();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    CSprite& LoadSwf(const SwfWords& swf)
    {
        const std::vector<uint8_t> bytes = VectorWriter_Bytes(VectorWriter_Swf(swf));
        DataReader reader("SPRT", bytes.data(), bytes.size());
        auto sprite = std::make_unique<CSprite>();
        sprite->kind = SPRITE_KIND_SWF;
        EXPECT_TRUE(Sprite_LoadSWF(*sprite, reader, 0, 0, 0, 0));
        m_sprites.push_back(std::move(sprite));
        return *m_sprites.back();
    }
    CSprite& LoadSvg(const SvgWords& svg)
    {
        const std::vector<uint8_t> bytes = VectorWriter_Bytes(VectorWriter_Svg(svg, 4));
        DataReader reader("SPRT", bytes.data(), bytes.size());
        auto sprite = std::make_unique<CSprite>();
        sprite->kind = SPRITE_KIND_SVG;
        EXPECT_TRUE(Sprite_LoadSVG(*sprite, reader, 0, 0, 0, 4, 0));
        m_sprites.push_back(std::move(sprite));
        return *m_sprites.back();
    }
    void DrawSwf(CSprite& sprite, int32_t frame, float xscale = 1.0f)
    {
        Sprite_DrawSWF(sprite, frame, 0, 0, 0, 0, xscale, 1.0f, 0.0f, kWhite, 1.0f);
    }

    // One pixel of the surface through the test's staging copy (0xAABBGGRR).
    uint32_t Pixel(int32_t x, int32_t y)
    {
        VertexBuilder_Flush();
        EXPECT_TRUE(GR_Surface_ResetTarget());
        D3DTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(m_surface));
        std::vector<uint32_t> pixels;
        if (texture != nullptr && texture->device != nullptr) {
            pixels = GraphicsTest_ReadTexture(texture->device->texture, 0, nullptr, nullptr);
        }
        EXPECT_TRUE(GR_Surface_SetTarget(0, m_surface, -1));
        const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
        return at < pixels.size() ? pixels[at] : 0;
    }

    int32_t m_surface = -1;
    std::vector<std::unique_ptr<CSprite>> m_sprites;
};

TEST_F(VectorSpriteDrawTest, SolidAndBakedFillsGiveTheirColoursOnBothPaths)
{
    SvgWords svg;
    svg.frameMap = {0};
    VectorShapeWords shape = VectorWriter_Square(4, 4, 20, 20, kRed);
    VectorSubshapeWords baked;
    baked.fill = 1;
    baked.fillVertices = {30, 4, 50, 4, 50, 20, 30, 20};
    baked.colours = {kGreen, kGreen, kGreen, kGreen};
    baked.fillTriangles = {0, 1, 2, 0, 2, 3};
    VectorFillWords gradient;
    gradient.kind = 2;
    gradient.stops = {{0, kGreen}, {255, kGreen}};
    shape.groups[0].fills.push_back(gradient);
    shape.groups[0].subshapes.push_back(baked);
    svg.shapes = {shape};
    CSprite& sprite = LoadSvg(svg);
    for (int32_t limit : {0x2000000, 0}) {
        SCOPED_TRACE(limit);
        VectorCache_Settings().limit = limit;
        GR_D3D_Clear(kClear, 1.0f, 0, kClearAll);
        Sprite_DrawSVG(sprite, 0, 0, 0, 0, 0, 1, 1, 0, kWhite, 1.0f);
        EXPECT_EQ(Pixel(10, 10), kRed);
        EXPECT_EQ(Pixel(40, 10), kGreen);
        EXPECT_EQ(Pixel(25, 10), kClear);
        EXPECT_EQ(Pixel(10, 30), kClear);
        EXPECT_EQ(VectorCache_EntryCount(), 1);  // the cached mesh, kept once the cache is bypassed
    }

    // A draw colour and alpha multiply each channel as (c + 1) x m >> 8.
    VectorCache_Settings().limit = 0;
    GR_D3D_Clear(kClear, 1.0f, 0, kClearAll);
    Sprite_DrawSVG(sprite, 0, 0, 0, 0, 0, 1, 1, 0, 0x80FF40u, 1.0f);
    const uint32_t m[3] = {0x41, 0x100, 0x81};  // (c + 1) x 256 >> 8 of 0x40, 0xFF, 0x80
    const uint32_t c[3] = {0xE0, 0x10, 0x20};
    uint32_t expected = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        expected |= ((c[k] * m[k]) >> 8) << (8 * k);
    }
    EXPECT_EQ(Pixel(10, 10), expected);
}

TEST_F(VectorSpriteDrawTest, FramesWrapAndClippingLayersMaskByStencil)
{
    // Frame 9 of 4 shows frame 1; a timeline of frames each placing one coloured square.
    std::vector<SwfItemWords> items = {SquareItem(0, 0, 10, 10, kRed), SquareItem(0, 0, 10, 10, kGreen),
                                       SquareItem(0, 0, 64, 48, kBlue), SquareItem(20, 20, 40, 40, kRed),
                                       SquareItem(30, 10, 50, 30, kGreen)};
    std::vector<SwfFrameWords> frames;
    for (int k = 0; k < 4; ++k) {
        frames.push_back(Frame({VectorWriter_Object(k % 2, 1)}));
    }
    CSprite& frameSprite = LoadSwf(Swf(items, frames));
    DrawSwf(frameSprite, 9);
    EXPECT_EQ(Pixel(5, 5), kGreen);
    DrawSwf(frameSprite, -4);
    EXPECT_EQ(Pixel(5, 5), kRed);

    struct Case {
        const char* what;
        std::vector<SwfObjectWords> objects;
        std::vector<std::pair<int, int>> blue, clear;
    };
    const Case cases[] = {
        {"one layer up to depth 5 masks depth 2",
         {VectorWriter_Object(3, 1, 5), VectorWriter_Object(2, 2)},
         {{25, 25}, {38, 38}},
         {{5, 5}, {45, 45}}},
        {"two layers show their intersection",
         {VectorWriter_Object(3, 1, 5), VectorWriter_Object(4, 2, 5), VectorWriter_Object(2, 3)},
         {{35, 25}},
         {{25, 35}, {45, 15}, {5, 5}}},
        {"an object past the depth retires the layer",
         {VectorWriter_Object(3, 1, 5), VectorWriter_Object(2, 6)},
         {{5, 5}, {25, 25}, {60, 45}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSprite& sprite = LoadSwf(Swf(items, {Frame(c.objects)}));
        const uint32_t colourWrite = g_RenderStateManager.GetRenderState(RS_ColourWriteMask);
        GR_D3D_Clear(kClear, 1.0f, 0, kClearAll);
        DrawSwf(sprite, 0);
        for (auto [x, y] : c.blue) {
            EXPECT_EQ(Pixel(x, y), kBlue) << x << "," << y;
        }
        for (auto [x, y] : c.clear) {
            EXPECT_EQ(Pixel(x, y), kClear) << x << "," << y;
        }
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_StencilEnable), 0u);
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_ColourWriteMask), colourWrite);
    }
}

}  // namespace
