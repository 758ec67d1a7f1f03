// Shapes, the draw colour, user primitives, quad colours and colour maths: batch contents and pixels on a real device.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawPrimitive.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"

#include <cmath>
#include <limits>

namespace {

// Checks colour arithmetic, the draw state, the vertices that shapes and user primitives put into
// the batch, and the pixels they leave. The colour and state tests call plain functions, while
// ShapeTest opens a frame cleared to opaque black for tests that draw. Vertex checks run a draw
// inside Drawing_Capture, which returns its vertex total and a copy of its last request; pixel
// checks clear, draw and read the screen back. Draw colour, alpha, offsets and circle precision
// are shared state, so tests set the values they depend on.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0x0000FF;

class ShapeTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Draw_ClearAlpha(0, 1.0);
    }
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
};

TEST(ColourMaths, PackingMergingMultiplyingAndHsv)
{
    EXPECT_EQ(Colour_MakeRGB(1, 2, 3), 0x030201u);
    // The old alpha 0xAB is replaced by 0x80, not blended with it.
    EXPECT_EQ(Colour_MakeWithAlpha(0xAB123456, 0x80), 0x80123456u);
    ColourRGB triple{};
    ColourRGB_Set(&triple, 0x10, 0x20, 0x30);
    EXPECT_EQ(triple.b, 0x30);
    EXPECT_EQ(ColourRGB_ToColour(&triple), 0x302010u);
    // Each channel is multiplied as a fraction of 255: 0x80 by 0x80 gives about 64 (0x40), 0xFF by
    // 0x80 gives 0x80, and 0x40 by 0x80 gives about 32 (0x20).
    EXPECT_EQ(Colour_Multiply(0xFF80FF40, 0xFF808080), 0xFF408020u);
    struct MergeCase {
        uint32_t a, b;
        double t;
        uint32_t expected;
    };
    // The first three rows land exactly halfway between two integers, where rounding to even
    // differs both from cutting and from rounding up. Equal colours must come back unchanged, and
    // a NaN amount must give a defined colour.
    const MergeCase merges[] = {
        {0x000000, 0x0000FF, 0.5, 0x000080},  // 127.5 rounds to even 128
        {0x000000, 0x000001, 0.5, 0x000000},  // 0.5 rounds to even 0
        {0x000000, 0x000003, 0.5, 0x000002},  // 1.5 rounds to even 2
        {0x102030, 0x102030, 0.25, 0x102030},
        {0xFF000000, 0x00FFFFFF, 1.0, 0xFFFFFF},  // alpha byte 0
        {0x000000, 0xFFFFFF, std::numeric_limits<double>::quiet_NaN(), 0x000000},
    };
    for (const MergeCase& c : merges) {
        EXPECT_EQ(Colour_Merge(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
    }
    // The hue circle closes at 255 and not at 256, so hue 255 is the same red as hue 0, and green,
    // a third of the way round, is 85.
    EXPECT_EQ(Colour_HSVToRGB(255, 255, 255), Colour_HSVToRGB(0, 255, 255));
    EXPECT_EQ(Colour_HSVToRGB(0, 255, 255), 0x0000FFu);
    // With saturation 0 the hue has no effect, and the value goes into all three channels.
    EXPECT_EQ(Colour_HSVToRGB(85, 0, 128), 0x808080u);
    float h = 0, s = 0, v = 0;
    Colour_RGBToHSV(&h, &s, &v, 0x00FF00);
    EXPECT_FLOAT_EQ(h, 85.0f);
    EXPECT_FLOAT_EQ(s, 255.0f);
    EXPECT_FLOAT_EQ(v, 255.0f);
    // Black has no largest channel to divide by; the result must be three zeros, and a NaN in one
    // of them would make the sum fail as well.
    Colour_RGBToHSV(&h, &s, &v, 0x000000);
    EXPECT_EQ(h + s + v, 0.0f);
    const ColourHSV clamped = ColourHSV_Make(-4, 300, 12);
    EXPECT_EQ(clamped.h, 0.0f);
    EXPECT_EQ(clamped.s, 255.0f);
    EXPECT_EQ(clamped.v, 12.0f);
}

TEST(DrawState, AlphaPrecisionAndNaNSafety)
{
    // Starts from the known test state, since the draw state outlives the tests that ran before.
    GR_Draw_ResetStateForTest();
    GR_Draw_SetAlpha(0.5);
    EXPECT_EQ(GR_Draw_GetAlphaByte(), 127u);
    EXPECT_EQ(GR_Draw_GetColour(), 0x7F000000u);
    GR_Draw_SetColour(0xAA123456);
    EXPECT_EQ(GR_Draw_GetColour(), 0x7F123456u);  // the alpha stays the draw alpha
    // NaN fails every ordered comparison, so clamping needs care to bring it to a defined byte; it
    // ends at 0, like a negative alpha.
    for (double alpha : {std::numeric_limits<double>::quiet_NaN(), -3.0}) {
        GR_Draw_SetAlpha(alpha);
        EXPECT_EQ(GR_Draw_GetAlphaByte(), 0u);
    }
    GR_Draw_SetAlpha(7.0);
    EXPECT_EQ(GR_Draw_GetAlphaByte(), 255u);
    EXPECT_EQ(GR_AlphaToByte(std::numeric_limits<double>::quiet_NaN()), 0u);
    // Multiples of 4 within 4..64: 63 is cut to 60, while 0 and -8 are raised to 4.
    const std::pair<int32_t, int32_t> precisions[] = {{5, 4}, {63, 60}, {0, 4}, {100, 64}, {24, 24}, {-8, 4}};
    for (const auto& [given, expected] : precisions) {
        GR_Draw_SetCirclePrecision(given);
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), expected) << given;
        // The table can be read at index precision itself, where the cosine is 1 again and the
        // circle closes. Because the precision is a multiple of 4, index precision / 4 falls
        // exactly on the quarter turn, where the sine is 1.
        EXPECT_FLOAT_EQ(GR_Draw_CircleCos(expected), 1.0f);
        EXPECT_NEAR(GR_Draw_CircleSin(expected / 4), 1.0f, 1e-6);
    }
    GR_Draw_ApplyGameOptions(0xFF00FF00, 0.0f, 0.0f);
    EXPECT_EQ(GR_Draw_GetColour(), 0xFF00FF00u);
    EXPECT_EQ(GR_Draw_GetOffsetX(), 0.0f);
    // The reset at game end: the game's default draw colour (white before any game), alpha 255.
    GR_Draw_SetAlpha(0.25);
    GR_Draw_ResetState();
    EXPECT_EQ(GR_Draw_GetColour(), 0xFFFFFFFFu);
    GR_Draw_ResetStateForTest();
}

TEST(DrawState, QuadColoursPlainWhiteCachedAndCornerIds)
{
    GR_Draw_ResetStateForTest();
    struct Case {
        uint32_t colour;
        double alpha;
        bool cornerIds;
        uint32_t expected[4];
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Order counts for the white rows, which go through a cache: 0.50005 follows 0.5 to hit the
    // cached entry. With corner ids on, bit 0 and bit 16 of the colour are cleared and then hold
    // the corner number: for 0x123457 the base is 0x123456, corner 1 sets bit 0, corner 2 sets bit
    // 16 (0x133456) and corner 3 sets both.
    const Case cases[] = {
        {0xFFFFFF, 2.0, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {0xFFFFFF, 0.5, false, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
        {0xFFFFFF, 0.50005, false, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},  // within the cache's tolerance
        {0xFFFFFF, 1.0, true, {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}},
        {0x123456, 0.5, false, {0x7F123456, 0x7F123456, 0x7F123456, 0x7F123456}},
        {0x123457, 1.0, true, {0xFF123456, 0xFF123457, 0xFF133456, 0xFF133457}},
        {0x123456, -1.0, false, {0x00123456, 0x00123456, 0x00123456, 0x00123456}},
        {0x123456, nan, false, {0x00123456, 0x00123456, 0x00123456, 0x00123456}},
        {0xFFFFFF, nan, false, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}},
    };
    for (const Case& c : cases) {
        // The switch is global, so every row sets it before asking for colours, and it is turned
        // off after the loop.
        GR_SetCornerIdsEnabled(c.cornerIds);
        const uint32_t* got = GR_GetQuadColours(c.colour, c.alpha);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i], c.expected[i]) << std::hex << c.colour << " alpha " << c.alpha << " corner " << i;
        }
    }
    GR_SetCornerIdsEnabled(false);
}

TEST_F(ShapeTest, ShapesWriteTheirVertexCountsWithTheDefaultTexture)
{
    // The counts of the round shapes below depend on the circle precision, so it is put to its
    // initial value, 24 segments.
    GR_Draw_InitCirclePrecision();
    struct Case {
        const char* name;
        std::function<void()> draw;
        int32_t vertices;
        // The type of the last request only, or -1 when the draw left nothing pending. A shape
        // built from several requests shows its final one: an arrow is 2 line vertices and then 3
        // for the head, so 5 in all and a triangle list.
        int32_t lastType;
    };
    // With 24 segments a filled circle is 24 triangles, 72 vertices, and its outline 25 points,
    // the last closing it. A rounded rectangle adds its 4 straight sides: 28 triangles make 84
    // vertices, and the outline has 29 points. A rectangle outline is a strip of 5 and 4 corner
    // points, so a health bar with back and borders adds up to 6 + 9 + 6 + 9.
    const Case cases[] = {
        {"filled circle", [] { GR_Draw_Circle(20, 20, 8, false); }, 72, kPrimTriangleList},
        {"circle outline", [] { GR_Draw_Circle(20, 20, 8, true); }, 25, kPrimLineStrip},
        {"filled rounded rectangle", [] { GR_Draw_RoundRect(2, 2, 30, 20, 6, 6, false); }, 84, kPrimTriangleList},
        {"rounded rectangle outline", [] { GR_Draw_RoundRect(2, 2, 30, 20, 6, 6, true); }, 29, kPrimLineStrip},
        {"filled rectangle", [] { GR_Draw_Rectangle(2, 2, 9, 9, false); }, 6, kPrimTriangleList},
        {"rectangle outline: strip then corner points", [] { GR_Draw_Rectangle(2, 2, 9, 9, true); }, 9, kPrimPointList},
        {"filled triangle", [] { GR_Draw_Triangle(0, 0, 9, 0, 0, 9, false); }, 3, kPrimTriangleList},
        {"triangle outline", [] { GR_Draw_Triangle(0, 0, 9, 0, 0, 9, true); }, 4, kPrimLineStrip},
        {"line", [] { GR_Draw_Line(0, 0, 9, 9); }, 2, kPrimLineList},
        {"wide line", [] { GR_Draw_LineWidth(0, 0, 9, 9, 3); }, 6, kPrimTriangleList},
        {"wide line of length 0", [] { GR_Draw_LineWidth(4, 4, 4, 4, 3); }, 0, -1},
        {"arrow: line then head", [] { GR_Draw_Arrow(0, 0, 20, 0, 5); }, 5, kPrimTriangleList},
        {"point", [] { GR_Draw_Point(3, 3); }, 1, kPrimPointList},
        {"button", [] { GR_Draw_Button(0, 0, 20, 20, true); }, 12, kPrimTriangleList},
        {"filled ellipse", [] { GR_Draw_Ellipse(0, 0, 30, 10, false); }, 72, kPrimTriangleList},
        {"health bar with back and border", [] {
             GR_Draw_HealthBar(0, 0, 40, 8, 60, 0x202020, 0xFF, 0xFF00, 0xFF0000, 0, true, true);
         }, 6 + 9 + 6 + 9, kPrimPointList},
        {"empty health bar", [] { GR_Draw_HealthBar(0, 0, 40, 8, 0, 0, 0, 0, 0, 0, false, true); }, 0, -1},
    };
    for (const Case& c : cases) {
        const WrittenVertices written = Drawing_Capture(c.draw);
        EXPECT_EQ(written.total, c.vertices) << c.name;
        EXPECT_EQ(written.primType, c.lastType) << c.name;
        // A case that draws nothing has no pending request whose texture could be compared.
        if (c.vertices > 0) {
            EXPECT_EQ(written.texture, GR_Texture_DefaultWhiteDevice()) << c.name;
        }
    }
    // If the default texture were null, the comparisons above could pass with no texture bound at
    // all.
    EXPECT_NE(GR_Texture_DefaultWhiteDevice(), nullptr);
}

TEST_F(ShapeTest, RectanglesOffsetOnlyTheSecondCornerAndNudgeWholeEdges)
{
    GR_Draw_SetColour(kRed);
    for (float offset : {0.0f, 1.0f}) {
        SCOPED_TRACE(offset);
        GR_Draw_SetOffsets(offset, offset);
        const WrittenVertices written = Drawing_Capture([] { GR_Draw_Rectangle(10, 10, 20, 20, false); });
        ASSERT_EQ(written.textured.size(), 6u);
        EXPECT_EQ(written.textured[0].x, 10.0f);  // the first corner takes no offset
        // With offset 1 the far corner moves from 20 to 21, and because that is a whole number it
        // is nudged to 21.01. Without an offset it stays at exactly 20.
        EXPECT_EQ(written.textured[2].x, offset == 0.0f ? 20.0f : 21.01f);
        EXPECT_EQ(written.textured[2].y, offset == 0.0f ? 20.0f : 21.01f);
        EXPECT_EQ(written.textured[0].colour, 0xFF0000FFu);
        // Given the other way round, the offset still goes to the second corner, before sorting.
        const WrittenVertices reversed = Drawing_Capture([] { GR_Draw_Rectangle(20, 20, 10, 10, false); });
        ASSERT_EQ(reversed.textured.size(), 6u);
        // The second corner, 10, takes the offset and becomes 11, and only then do the corners
        // change places; the far edge is the first corner's 20, nudged to 20.01.
        EXPECT_EQ(reversed.textured[0].x, 10.0f + offset);
        EXPECT_EQ(reversed.textured[2].x, offset == 0.0f ? 20.0f : 20.01f);
        // The captured rectangles were real draws, so the screen is cleared to leave only the next
        // one for the pixel checks.
        GR_Draw_Clear(kBlack);
        GR_Draw_Rectangle(10, 10, 20, 20, false);
        const std::vector<uint32_t> pixels = ScreenPixels();
        const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
        // With offset 0 the edge at 20 still covers the centre of pixel 19 at 19.5, but not the
        // one at 20.5.
        const int last = offset == 0.0f ? 19 : 20;  // an edge at 21.01 does not reach pixel 21's centre
        EXPECT_EQ(at(10, 10), 0xFF0000FFu);
        EXPECT_EQ(at(last, last), 0xFF0000FFu);
        EXPECT_EQ(at(last + 1, last + 1), kBlack);
        EXPECT_EQ(at(9, 9), kBlack);
    }
}

TEST_F(ShapeTest, ColourVariantsTakeTheDrawAlphaAndHealthBarsFillFromTheirDirection)
{
    GR_Draw_SetOffsets(0, 0);
    GR_Draw_SetAlpha(0.5);
    const WrittenVertices line = Drawing_Capture([] { GR_Draw_LineColour(0, 0, 5, 5, 0xFF0000FF, 0x00FF00); });
    ASSERT_EQ(line.coloured.size(), 2u);
    EXPECT_EQ(line.coloured[0].colour, 0x7F0000FFu);  // its own top byte is ignored
    EXPECT_EQ(line.coloured[1].colour, 0x7F00FF00u);
    const WrittenVertices wide = Drawing_Capture([] { GR_Draw_LineWidthColour(0, 0, 10, 0, 4, 0x1, 0x2); });
    ASSERT_EQ(wide.coloured.size(), 6u);
    // The wide line is a quad of two triangles whose corners belong to the ends A, B, B and then
    // B, A, A, so each vertex takes the colour of its own end.
    const uint32_t expectedWide[6] = {0x7F000001, 0x7F000002, 0x7F000002, 0x7F000002, 0x7F000001, 0x7F000001};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(wide.coloured[i].colour, expectedWide[i]) << i;
    EXPECT_FLOAT_EQ(wide.coloured[0].y, 2.0f);  // A + n with n = (0, 2)
    GR_Draw_SetAlpha(1.0);
    // Amount 25 growing from the right covers the right quarter; 25 of the way from min to mid.
    GR_Draw_Clear(kBlack);
    // A quarter of 40 is 10 pixels, so growing from the right the bar covers x 30 to 40: pixel 35
    // is inside and 25 is not. Amount 25 is halfway from the minimum at 0 to the middle at 50, so
    // red and green mix to 0x80 each.
    GR_Draw_HealthBar(0, 0, 40, 8, 25, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1, false, false);
    const std::vector<uint32_t> pixels = ScreenPixels();
    EXPECT_EQ(pixels[4 * kWidth + 35], 0xFF008080u) << std::hex << pixels[4 * kWidth + 35];
    EXPECT_EQ(pixels[4 * kWidth + 25], kBlack);
}

TEST_F(ShapeTest, UserPrimitivesStoreAtMost1001VerticesAndDrawWholePrimitivesOnly)
{
    GR_Draw_PrimitiveBegin(kPrimTriangleList, -1);
    for (int i = 0; i < 5; ++i) GR_Draw_VertexColour(static_cast<float>(i), 0, 0x00FF00, 0.5);
    const WrittenVertices five = Drawing_Capture([] { GR_Draw_PrimitiveEnd(); });
    // All five vertices reach the batch although a triangle list can use only three of them; the
    // spare two are not cut off at this stage.
    ASSERT_EQ(five.total, 5);
    EXPECT_EQ(five.textured[4].colour, 0x7F00FF00u);
    EXPECT_EQ(five.textured[4].x, 4.0f);  // no offset
    GR_Draw_PrimitiveBegin(kPrimLineStrip, -1);
    // Vertices past the limit are dropped without an effect on those already stored. This strip is
    // never ended; the next PrimitiveBegin starts over with an empty list.
    for (int i = 0; i < 1200; ++i) GR_Draw_Vertex(0, 0);
    EXPECT_EQ(GR_Draw_PrimitiveVertexCount(), PRIMITIVE_MAX_VERTICES);
    struct Case {
        int32_t kind;
        int32_t vertices;
        int32_t drawn;
    };
    // A primitive below its smallest size draws nothing: lines and strips need 2 vertices, a fan
    // 3, a point 1. Kinds 7 and 0 are no primitive kinds and draw nothing even with enough
    // vertices.
    for (const Case& c : {Case{kPrimLineList, 1, 0}, Case{kPrimLineStrip, 1, 0}, Case{kPrimTriangleFan, 2, 0},
                          Case{kPrimPointList, 1, 1}, Case{7, 6, 0}, Case{0, 6, 0}}) {
        GR_Draw_PrimitiveBegin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_Draw_Vertex(1, 1);
        EXPECT_EQ(Drawing_Capture([] { GR_Draw_PrimitiveEnd(); }).total, c.drawn) << c.kind;
    }
}

TEST_F(ShapeTest, PrimitiveTexturesMustBeTexturesOrDataFileEntries)
{
    const uint32_t pixel = 0xFFFFFFFF;
    const int32_t texture = GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4, 6, 0);
    ASSERT_GE(texture, 0);
    ScriptErrorCapture errors;
    GR_Draw_PrimitiveBegin(kPrimTriangleList, texture);
    EXPECT_TRUE(errors.Errors().empty());
    // Unknown ids, and addresses that are no loaded entry (here: a stack address), are refused.
    int16_t fakeEntry[11] = {};
    // One 64-bit argument carries either a texture id or the address of a page entry, so an
    // address has to be checked against the loaded entries before it is read. Earlier tests pass
    // -1 for no texture, but other negative values are refused.
    for (int64_t value : {int64_t{500}, int64_t{16384}, reinterpret_cast<int64_t>(&fakeEntry[0]), int64_t{-7}}) {
        errors.Clear();
        GR_Draw_PrimitiveBegin(kPrimTriangleList, value);
        EXPECT_EQ(errors.LastError(), "Illegal texture supplied.") << value;
    }
    // The refused PrimitiveBegin still opened a primitive, so these vertices are drawn, with the
    // default white texture.
    GR_Draw_Vertex(0, 0);
    GR_Draw_Vertex(4, 0);
    GR_Draw_Vertex(0, 4);
    EXPECT_EQ(Drawing_Capture([] { GR_Draw_PrimitiveEnd(); }).texture, GR_Texture_DefaultWhiteDevice());
}

}  // namespace
