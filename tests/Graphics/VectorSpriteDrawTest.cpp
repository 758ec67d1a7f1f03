// Vector sprites drawn on a real device: solid and baked colours, frames, clipping layers, fringes, the cache and its built-ins.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/DrawSwitches.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteVectorDraw.h"
#include "Files/Sprite/VectorBitmap.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Sprite/VectorGradient.h"
#include "Files/Sprite/VectorLoad.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Graphics/DrawDepth.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/VectorPayloadWriter.h"
#include "Graphics_API/ImageFixtures.h"

#include <memory>
#include <vector>

namespace {

// Pixels are 0xAABBGGRR, so kRed has red 0xE0, green 0x10 and blue 0x20. The three coloured
// constants have unequal channels, so a swap of red and blue would show. kWhite has no alpha byte
// because it is a draw colour, and the draw calls take alpha as a separate argument.
constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kRed = 0xFF2010E0u;
constexpr uint32_t kGreen = 0xFF30C040u;
constexpr uint32_t kBlue = 0xFFD05010u;
constexpr uint32_t kWhite = 0xFFFFFFu;

// The cache reads its current frame from this variable through the clock set in SetUp. Tests
// assign it to age entries without running real frames.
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
    // The order is x minimum, x maximum, y minimum, y maximum. In twips this is 64 by 48 pixels.
    const float bounds[4] = {0, 1280, 0, 960};
    std::copy_n(bounds, 4, swf.bounds);
    return swf;
}

// A square with a fringe along two of its edges, pushed one unit outwards.
VectorShapeWords FringedSquare(float x0, float y0, float x1, float y1, uint32_t colour)
{
    VectorShapeWords shape = VectorWriter_Square(x0, y0, x1, y1, colour);
    VectorSubshapeWords& sub = shape.groups[0].subshapes[0];
    // The indices come in pairs, one pair per edge: 0 to 1 and 1 to 2. The offsets below hold an x
    // and a y for each of the four vertices, so vertex 0 moves by (0, -1), straight up.
    sub.fillFringe = {0, 1, 1, 2};
    sub.fillOffsets = {0, -1, 1, -1, 1, 1, 0, 1};
    return shape;
}

SvgWords OneShape(const VectorShapeWords& shape)
{
    SvgWords svg;
    // Frame 0 shows shape 0, and there are no other frames.
    svg.frameMap = {0};
    svg.shapes = {shape};
    return svg;
}

double Real(const RValue& value)
{
    // RValue_ToReal takes a pointer to a value it may change, so the const argument is copied
    // first.
    RValue copy = value;
    return RValue_ToReal(&copy);
}

SwfFrameWords Frame(std::vector<SwfObjectWords> objects)
{
    SwfFrameWords f;
    f.objects = std::move(objects);
    return f;
}

class VectorSpriteDrawTest : public GraphicsRowsTest {
protected:
    void SetUp() override
    {
        GraphicsRowsTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code below would run without a working device.
        if (HasFatalFailure()) {
            return;
        }
        GR_Draw_ResetSwitches();
        GR_Texture_SetInterpolation(false);
        VectorCache_DropAll(true);
        // Frame 100 lies well below the default prune age of 1800, so entries do not age out in
        // tests that leave the clock alone.
        g_Frame = 100;
        VectorCache_SetClock([] { return g_Frame; });
        // Clipping layers need a stencil buffer: the surface's depth buffer has one.
        m_surface = GR_Surface_Create(kWidth, kHeight, -1, 6);
        ASSERT_GE(m_surface, 0);
        ASSERT_TRUE(GR_Surface_HasDepth(m_surface));
        ASSERT_TRUE(GR_Surface_SetTarget(0, m_surface, -1));
        // The depth and stencil are cleared along with the colour, so each test starts from an
        // empty stencil.
        GR_D3D_Clear(kClear, 1.0f, 0, kClearAll);
    }
    void TearDown() override
    {
        GR_Surface_ResetTarget();
        // The sprites are destroyed here and not left to the fixture's destructor, which runs only
        // after the device teardown below.
        m_sprites.clear();
        VectorCache_DropAll(true);
        VectorCache_SetClock(nullptr);
        GR_Draw_ResetSwitches();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    CSprite& LoadSwf(const SwfWords& swf)
    {
        // These bytes are freed on return, so whatever the sprite keeps after loading must be its
        // own.
        const std::vector<uint8_t> bytes = VectorWriter_Bytes(VectorWriter_Swf(swf));
        DataReader reader("SPRT", bytes.data(), bytes.size());
        auto sprite = std::make_unique<CSprite>();
        sprite->kind = SPRITE_KIND_SWF;
        EXPECT_TRUE(Sprite_LoadSWF(*sprite, reader, 0, 0, 0, 0));
        // The vector holds pointers, so references handed out earlier stay valid when more sprites
        // are loaded.
        m_sprites.push_back(std::move(sprite));
        return *m_sprites.back();
    }
    CSprite& LoadSvg(const SvgWords& svg)
    {
        // The same 4 goes to the writer here and to the loader below, and the two must agree.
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
        // The flush must come before the target changes, or batched vertices would be drawn to the
        // wrong target. The surface is unbound while its texture is read and bound again
        // afterwards, so a test can go on drawing after a read.
        VertexBuilder_Flush();
        EXPECT_TRUE(GR_Surface_ResetTarget());
        D3DTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(m_surface));
        std::vector<uint32_t> pixels;
        if (texture != nullptr && texture->device != nullptr) {
            pixels = GraphicsTest_ReadTexture(texture->device->texture, 0, nullptr, nullptr);
        }
        EXPECT_TRUE(GR_Surface_SetTarget(0, m_surface, -1));
        const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
        // The value 0 stands for a failed read. It cannot pass for an expected colour, because
        // these all have alpha 0xFF, including the clear colour.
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
    // The colours are given per vertex, so this subshape takes its green from the vertices
    // although its fill is a gradient. Both gradient stops are the same green, so either source
    // would give the same pixel.
    baked.colours = {kGreen, kGreen, kGreen, kGreen};
    baked.fillTriangles = {0, 1, 2, 0, 2, 3};
    VectorFillWords gradient;
    gradient.kind = 2;
    gradient.stops = {{0, kGreen}, {255, kGreen}};
    shape.groups[0].fills.push_back(gradient);
    shape.groups[0].subshapes.push_back(baked);
    svg.shapes = {shape};
    CSprite& sprite = LoadSvg(svg);
    // The cached pass has to come first: it creates the one entry that is still counted in the
    // second pass, where a limit of 0 sends the drawing round the cache.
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
    // Channel 0 is red, in the lowest byte: 0xE0 * 0x41 >> 8 is 0x38. Green keeps 0x10 because its
    // multiplier is 0x100, and blue becomes 0x10, which gives 0xFF101038.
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
        // Even frames place the red square and odd frames the green one, so the colour tells which
        // frame was shown.
        frames.push_back(Frame({VectorWriter_Object(k % 2, 1)}));
    }
    CSprite& frameSprite = LoadSwf(Swf(items, frames));
    DrawSwf(frameSprite, 9);
    EXPECT_EQ(Pixel(5, 5), kGreen);
    // Negative frames wrap as well: -4 of 4 is frame 0, which is red.
    DrawSwf(frameSprite, -4);
    EXPECT_EQ(Pixel(5, 5), kRed);
    // A timeline of no frames draws nothing (no frame modulo 0).
    CSprite& empty = LoadSwf(Swf(items, {}));
    EXPECT_EQ(Drawing_Capture([&] { DrawSwf(empty, 3); }).total, 0);

    struct Case {
        const char* what;
        std::vector<SwfObjectWords> objects;
        std::vector<std::pair<int, int>> blue, clear;
    };
    // The arguments of an object are its item, its depth and, for a clipping layer, the last depth
    // it masks. Item 3 covers 20 to 40 on both axes, and item 4 covers x 30 to 50 and y 10 to 30,
    // so together they leave x 30 to 40 and y 20 to 30. In the last case the blue object is at
    // depth 6, beyond the layer's 5, and is drawn whole.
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
        // The mask is read before the draw because clipping must leave the state as it found it,
        // with colour writes as before and the stencil test off. Otherwise later draws would be
        // masked too.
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

TEST_F(VectorSpriteDrawTest, FringesOnlyWithAntialiasingAndNeverOnClippingLayers)
{
    VectorCache_Settings().limit = 0;  // every vertex goes through the batch
    CSprite& svg = LoadSvg(OneShape(FringedSquare(4, 4, 20, 20, kRed)));
    const auto drawSvg = [&] { Sprite_DrawSVG(svg, 0, 0, 0, 0, 0, 1, 1, 0, kWhite, 1.0f); };
    EXPECT_EQ(Drawing_Capture(drawSvg).total, 6);
    GR_Draw_Switches().svgAntialias = true;
    const WrittenVertices fringed = Drawing_Capture(drawSvg);
    // Two triangles make 6 vertices, and each of the two fringe edges adds a quad of 6 more.
    ASSERT_EQ(fringed.total, 6 + 2 * 6);
    ASSERT_EQ(fringed.coloured.size(), 18u);
    // (inner a, inner b, outer a), (outer a, inner b, outer b): the outer ones carry alpha 0.
    const uint32_t alphas[12] = {0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0};
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(fringed.coloured[6 + k].colour >> 24, alphas[k]) << k;
    }
    // Index 8 is the third fringe vertex, the outer copy of vertex 0: its y of 4 plus the offset
    // of -1 gives 3.
    EXPECT_FLOAT_EQ(fringed.coloured[8].y, 3.0f);  // vertex 0 pushed up by its offset at scale 1

    SwfItemWords fringedItem;
    fringedItem.shape = FringedSquare(0, 0, 200, 200, kRed);
    // SWF sprites have their own switch. The one set above affects only SVG sprites.
    GR_Draw_Switches().swfAntialias = true;
    struct Case {
        const char* what;
        int32_t clipDepth;
        int32_t vertices;
    };
    // With a fringe on both passes the clipping layer would come to 36 vertices, so a total of 12
    // shows that each pass draws the plain fill alone.
    const Case cases[] = {
        {"an ordinary object has its fringe", 0, 6 + 12},
        {"a clipping layer is drawn twice without it", 5, 6 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSprite& swf = LoadSwf(Swf({fringedItem}, {Frame({VectorWriter_Object(0, 1, c.clipDepth)})}));
        EXPECT_EQ(Drawing_Capture([&] { DrawSwf(swf, 0); }).total, c.vertices);
    }
}

TEST_F(VectorSpriteDrawTest, ASubshapeOfTooManyVerticesIsSkippedWithItsMessage)
{
    VectorCache_Settings().limit = 0;
    VectorShapeWords shape = VectorWriter_Square(4, 4, 20, 20, kRed);
    VectorSubshapeWords big;
    big.fill = 0;
    // Two floats per vertex make 70000 vertices, though the single triangle uses only the first
    // three. It is the size of the vertex list that gets the subshape skipped, not the number of
    // triangles.
    big.fillVertices.assign(2 * 70000, 30.0f);
    big.fillVertices[2] = 60;
    big.fillVertices[5] = 40;
    big.fillTriangles = {0, 1, 2};
    // The oversized subshape goes in front of the ordinary one, so the red pixel checked below
    // also shows that skipping it does not end the whole shape.
    shape.groups[0].subshapes.insert(shape.groups[0].subshapes.begin(), big);
    CSprite& sprite = LoadSvg(OneShape(shape));
    ConsoleCapture console(&DebugConsole);
    Sprite_DrawSVG(sprite, 0, 0, 0, 0, 0, 1, 1, 0, kWhite, 1.0f);
    EXPECT_TRUE(console.Contains("SWF/Vector subshape has too many verts!!")) << console.Text();
    EXPECT_EQ(Pixel(10, 10), kRed);
    EXPECT_EQ(Pixel(50, 35), kClear);
}

TEST_F(VectorSpriteDrawTest, TiledFormsCoverTheAreaOnTheTiledAxesOnly)
{
    VectorCache_Settings().limit = 0;
    SvgWords svg = OneShape(VectorWriter_Square(0, 0, 4, 4, kRed));
    // Indices 1 and 3 are the x and y maxima, so the shape's area grows to 8 by 8 while the square
    // stays 4 by 4.
    svg.shapes[0].bounds[1] = 8;
    svg.shapes[0].bounds[3] = 8;
    CSprite& sprite = LoadSvg(svg);
    sprite.width = 8;  // tiles of 8 x 8 with a 4 x 4 square in their corner
    sprite.height = 8;
    Sprite_DrawSVGTiled(sprite, 0, 2, 2, 1, 1, true, false, 0, 0, 64, 48, kWhite, 1.0f);
    // Tiles start at x = 2 + 8k, also to the left of the given position. The red parts cover 2 to
    // 6, 10 to 14 and so on up to 58 to 62, and four pixels further on is always the gap.
    for (int x : {3, 11, 59}) {
        EXPECT_EQ(Pixel(x, 3), kRed) << x;
        EXPECT_EQ(Pixel(x + 4, 3), kClear) << x;
    }
    EXPECT_EQ(Pixel(3, 11), kClear);  // one row at the given y
    Sprite_DrawSVGTiled(sprite, 0, 2, 2, 1, 1, true, true, 0, 0, 64, 48, kWhite, 1.0f);
    EXPECT_EQ(Pixel(3, 11), kRed);
    // The tile starting at (58, 42) is the last to begin inside the 64 by 48 area, which shows
    // that tiling reaches the far corner.
    EXPECT_EQ(Pixel(59, 43), kRed);
    // Tiles below one pixel, or not finite, draw nothing at all.
    for (float scale : {0.05f, std::numeric_limits<float>::infinity()}) {
        // A scale of 0.05 turns the 8-pixel tile into 0.4 of a pixel. An infinite scale gives a
        // tile size that cannot be stepped by.
        EXPECT_EQ(Drawing_Capture([&] {
                      Sprite_DrawSVGTiled(sprite, 0, 0, 0, scale, scale, true, true, 0, 0, 64, 48, kWhite, 1.0f);
                  }).total,
                  0);
    }
}

TEST_F(VectorSpriteDrawTest, CacheKeepsOneMeshPerColouringAndAntialiasWindow)
{
    CSprite& sprite = LoadSvg(OneShape(FringedSquare(4, 4, 20, 20, kRed)));
    GR_Draw_Switches().svgAntialias = true;
    const auto draw = [&](float scale, uint32_t colour) {
        Sprite_DrawSVG(sprite, 0, 0, 0, 0, 0, scale, scale, 0, colour, 1.0f);
    };
    struct Step {
        float scale;
        uint32_t colour;
        int32_t entries;
    };
    // 1.2 is within the window of 1.0 (its scale 0.83 >= 0.8); 1.3 (0.77) is not; another colour is another key.
    const Step steps[] = {{1.0f, kWhite, 1}, {1.2f, kWhite, 1}, {1.3f, kWhite, 2}, {1.0f, 0x808080u, 3}};
    // The counts are cumulative, so the order of the steps matters. The draw at 1.2 must find the
    // mesh that the first step built at 1.0.
    for (const Step& s : steps) {
        draw(s.scale, s.colour);
        EXPECT_EQ(VectorCache_EntryCount(), s.entries) << s.scale;
    }
    // Each channel is multiplied by 0x81 and shifted down by 8: 0xE0 becomes 0x70, 0x10 becomes
    // 0x08 and 0x20 becomes 0x10.
    EXPECT_EQ(Pixel(10, 10), 0xFF100870u);  // the grey draw last
    // An entry is charged a fixed overhead plus 16 bytes per vertex, here 6 for the fill and 12
    // for the fringe. Nothing has been freed yet, so the peak equals the current use.
    const int64_t perEntry = kVectorCacheEntryOverhead + (6 + 12) * 16;
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_used", {})), 3.0 * perEntry);
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_max_used", {})), 3.0 * perEntry);

    // Without anti-aliasing the scale is 0 and one mesh serves every size.
    GR_Draw_Switches().svgAntialias = false;
    draw(1.0f, kWhite);
    draw(3.0f, kWhite);
    // The mesh without a fringe does not match any of the three made with anti-aliasing, so it
    // adds a fourth entry. The second draw at three times the size reuses it.
    EXPECT_EQ(VectorCache_EntryCount(), 4);

    // A mesh larger than the limit is drawn on the CPU and the cache is left as it is.
    VectorCache_Settings().limit = 100;
    GR_D3D_Clear(kClear, 1.0f, 0, kClearAll);
    // This colour has not been drawn before, so no existing entry can serve it. The limit was
    // assigned directly to the settings and not through the built-in, which would have freed
    // entries at once.
    draw(1.0f, 0x404040u);
    EXPECT_EQ(VectorCache_EntryCount(), 4);
    EXPECT_NE(Pixel(10, 10), kClear);

    // A device rebuild drops every entry: their buffers are gone and they keep no bytes.
    GR_Surface_ResetTarget();
    InitWith(kScreenFlagVSync);
    EXPECT_EQ(VectorCache_EntryCount(), 0);
    EXPECT_EQ(VectorCache_Settings().used, 0);
    // The surface did not outlive the rebuild, so a new one is made and bound, and TearDown finds
    // the fixture as it expects.
    m_surface = GR_Surface_Create(kWidth, kHeight, -1, 6);
    ASSERT_TRUE(GR_Surface_SetTarget(0, m_surface, -1));
}

TEST_F(VectorSpriteDrawTest, LimitAgeAndFractionRowsAndThePerFramePruning)
{
    // An empty cache reports an age of -1, which cannot be confused with an entry used in the
    // current frame, whose age is 0.
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_oldest_entry_age", {})), -1.0);
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_limit", {})), 0x2000000);
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_prune_age", {})), 1800.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Real(Builtin_CallRow("vector_sprite_cache_get_prune_fraction", {}))), 0.01f);
    // A fraction above 1 is clamped, so 5 reads back as 1. The default of 0.01 is then set again
    // for the rest of the test.
    Builtin_CallRow("vector_sprite_cache_prune_fraction", {RValue_MakeReal(5)});
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_prune_fraction", {})), 1.0);
    Builtin_CallRow("vector_sprite_cache_prune_fraction", {RValue_MakeReal(0.01)});

    CSprite& sprite = LoadSvg(OneShape(VectorWriter_Square(4, 4, 20, 20, kRed)));
    const auto draw = [&](uint32_t colour) { Sprite_DrawSVG(sprite, 0, 0, 0, 0, 0, 1, 1, 0, colour, 1.0f); };
    g_Frame = 0;
    draw(kWhite);
    g_Frame = 1000;
    draw(0x808080u);
    ASSERT_EQ(VectorCache_EntryCount(), 2);
    // The oldest entry was last used at frame 0 and the clock stands at 1000.
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_oldest_entry_age", {})), 1000.0);

    // Age pruning starts once frame - age reaches 0 and frees entries not used for age frames.
    struct Step {
        uint64_t frame;
        int32_t entries;
    };
    const Step steps[] = {{1799, 2}, {1800, 1}, {2799, 1}, {2800, 0}};
    for (const Step& s : steps) {
        g_Frame = s.frame;
        // With the default age of 1800, the entry used at frame 0 goes at 1800 and the one used at
        // 1000 goes at 2800. One frame earlier, at 1799 and 2799, each is still there.
        VectorCache_PruneFrame();
        EXPECT_EQ(VectorCache_EntryCount(), s.entries) << s.frame;
    }
    EXPECT_EQ(VectorCache_Settings().used, 0);

    // A smaller limit frees what is not recent, keeps recent entries unreachable and resets max used.
    g_Frame = 5000;
    draw(kWhite);
    g_Frame = 5010;
    draw(0x808080u);
    const double used = Real(Builtin_CallRow("vector_sprite_cache_get_used", {}));
    Builtin_CallRow("vector_sprite_cache_limit", {RValue_MakeReal(0x2000000)});
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_max_used", {})), used);  // the same limit keeps it
    // Lowering the limit to 0 frees the entry last used at frame 5000 but keeps the one drawn in
    // the current frame, 5010.
    Builtin_CallRow("vector_sprite_cache_limit", {RValue_MakeReal(0)});
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_max_used", {})), 0.0);
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_limit", {})), 0.0);
    EXPECT_EQ(VectorCache_EntryCount(), 1);  // used in this frame
    draw(0x808080u);  // the cache is bypassed now
    EXPECT_EQ(VectorCache_EntryCount(), 1);
    EXPECT_EQ(Pixel(10, 10), 0xFF100870u);
    // The remaining entry goes three frames after its last use, far sooner than the prune age
    // would take it, because the cache is now over its limit.
    g_Frame = 5013;
    VectorCache_PruneFrame();
    EXPECT_EQ(VectorCache_EntryCount(), 0);
    EXPECT_EQ(VectorCache_Settings().used, 0);
    EXPECT_EQ(Real(Builtin_CallRow("vector_sprite_cache_get_oldest_entry_age", {})), -1.0);
}

TEST_F(VectorSpriteDrawTest, ColourTransformsGradientTexturesAndBitmapRepeatOrClip)
{
    // The object's colour transform: red halved, green raised by 0x20.
    SwfObjectWords tinted = VectorWriter_Object(0, 1);
    tinted.words[6] = 128;  // red multiplier
    tinted.words[9] = 0x20;  // green additive term
    CSprite& tint = LoadSwf(Swf({SquareItem(0, 0, 20, 20, kRed)}, {Frame({tinted})}));
    DrawSwf(tint, 0);
    // The red multiplier of 128 is a half, as 256 stands for 1, so 0xE0 becomes 0x70. Green is
    // 0x10 + 0x20 = 0x30, and blue stays at 0x20.
    EXPECT_EQ(Pixel(10, 10), 0xFF203070u);

    // A black-to-white gradient without vertex colours spread over the square through its matrix.
    SwfItemWords ramp = SquareItem(0, 0, 20, 20, kRed);
    VectorFillWords gradient;
    gradient.kind = 2;
    gradient.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    // Each axis maps as twips * 81.92 - 16384, so 0 goes to -16384 and 400 to 16384. Those are the
    // two ends of the gradient square, so the ramp runs once across the shape.
    const float spread[6] = {81.92f, 0, -16384, 0, 81.92f, -16384};  // 0..400 twips onto 0..1
    std::copy_n(spread, 6, gradient.matrix);
    ramp.shape.groups[0].fills = {gradient};
    CSprite& shaded = LoadSwf(Swf({ramp}, {Frame({VectorWriter_Object(0, 1)})}));
    // Without vertex colours the fill depends on a gradient texture, and such a shape is marked to
    // stay out of the mesh cache.
    ASSERT_NE(static_cast<const SwfItem*>(shaded.swfItems[0])->shape->noCache, 0);
    DrawSwf(shaded, 0);
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> texels = Sprite_GradientPixels(
        *static_cast<const SwfItem*>(shaded.swfItems[0])->shape->groups[0].fillStyles[0], &width, &height);
    ASSERT_EQ(texels.size(), 256u);
    for (int x : {2, 10, 17}) {
        // The sample is taken at the pixel's centre, half a pixel or 10 twips in. For x = 10 that
        // is 210 / 400 * 256 = 134.4, so texel 134.
        const auto texel = static_cast<size_t>((20.0 * x + 10.0) / 400.0 * 256.0);
        // The ramp's alpha is blended over the black clear.
        const uint32_t t = texels[texel], a = t >> 24;
        uint32_t blended = t & 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            blended |= (((t >> (8 * k)) & 0xFFu) * a / 255u) << (8 * k);
        }
        // A difference of 1 per channel is allowed because the blend above truncates and the
        // device may round.
        EXPECT_TRUE(ColoursNear(Pixel(x, 5), blended, 1)) << x << ": " << std::hex << Pixel(x, 5) << " " << blended;
    }

    // A 2 x 1 bitmap, one bitmap pixel per screen pixel: repeated, or clamped at its edge.
    for (int32_t repeat : {0, 1}) {
        SCOPED_TRACE(repeat);
        SwfWords swf;
        swf.version = 7;
        SwfItemWords bitmap;
        bitmap.type = 2;
        // The fill below refers to the bitmap by this id and not by its position in the item list.
        bitmap.id = 3;
        bitmap.format = SWF_BITMAP_PNG;
        bitmap.width = 2;
        bitmap.height = 1;
        // The bytes are in R, G, B, A order, so the two pixels are exactly kRed and kGreen.
        bitmap.blocks[0] = Fixture_EncodeRgbaPng(2, 1, Bytes{0xE0, 0x10, 0x20, 255, 0x40, 0xC0, 0x30, 255});
        SwfItemWords square = SquareItem(0, 0, 20, 20, kRed);
        VectorFillWords fill;
        fill.kind = 3;
        fill.repeat = repeat;
        fill.bitmapId = 3;
        // One twentieth per twip makes a screen pixel of 20 twips advance by one bitmap pixel.
        const float twipsToPixels[6] = {0.05f, 0, 0, 0, 0.05f, 0};
        std::copy_n(twipsToPixels, 6, fill.matrix);
        square.shape.groups[0].fills = {fill};
        swf = Swf({bitmap, square}, {Frame({VectorWriter_Object(1, 1)})});
        // The assignment above replaced the whole structure, so the version has to be set after
        // it.
        swf.version = 7;
        CSprite& sprite = LoadSwf(swf);
        GR_D3D_Clear(kClear, 1.0f, 0, kClearAll);
        DrawSwf(sprite, 0);
        EXPECT_EQ(Pixel(0, 0), kRed);
        EXPECT_EQ(Pixel(1, 0), kGreen);
        // A repeat value of 0 tiles the bitmap, so x = 2 wraps to the red pixel 0. A value of 1
        // clamps, so everything from x = 1 onwards stays green.
        EXPECT_EQ(Pixel(2, 0), repeat == 0 ? kRed : kGreen);
        // An odd x is green either way. The row y = 3 lies outside the one-pixel-high bitmap, so
        // these last two checks also cover the vertical axis.
        EXPECT_EQ(Pixel(7, 3), kGreen);
        EXPECT_EQ(Pixel(6, 3), repeat == 0 ? kRed : kGreen);
    }
}

}  // namespace
