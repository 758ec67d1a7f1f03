// Text drawing: glyph quads of each front and line drawer, alignment, colours and corner ids, passes, sprite fonts and pixels.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/FontSDF.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/TextDraw.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextState.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kSheetSide = 32;
// The font's page entry starts here in the sheet; glyph rectangles are relative to it.
constexpr int16_t kEntryAt = 8;
constexpr uint32_t kBox = 0x25AF;
constexpr int32_t kRoomyBatch = 1024;

struct Point {
    float x, y;
};

// Corner k (TL, TR, BR, BL) of quad q of the captured vertices.
const VertexTextured& CornerOf(const WrittenVertices& w, size_t q, int k)
{
    static const int order[4] = {0, 1, 2, 4};
    return w.textured[q * 6 + static_cast<size_t>(order[k])];
}

size_t Quads(const WrittenVertices& w)
{
    return w.textured.size() / 6;
}

// A bitmap font over a 32 x 32 sheet: 'A' (4 x 6 white texels, advance 6), 'B' (3 x 6, advance 5,
// kerned by -2 after 'A'), a space (advance 4), 'Z' (advance 0) and, optionally, the U+25AF stand-in.
class TextDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        // The batch joins requests only within its staging room, which grows on demand: grown here, every
        // quad of a captured line stays in the pending batch.
        VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideTextured, kRoomyBatch);
        VertexBuilder_GiveBack(kRoomyBatch);
        Font_Init();
        Font_InitSDFShaders();  // the data has no distance-field shaders
        Sprite_Init();
        std::vector<uint32_t> texels(kSheetSide * kSheetSide, 0x00FFFFFF);
        Fill(texels, 1, 1, 4, 6, 0xFFFFFFFF);
        Fill(texels, 7, 1, 3, 6, 0xFFFFFFFF);
        Fill(texels, 12, 1, 2, 2, 0xFFFFFFFF);
        Fill(texels, 16, 1, 5, 6, 0xFFFFFFFF);
        m_sheet = GR_Texture_Create(kSheetSide, kSheetSide, reinterpret_cast<const uint8_t*>(texels.data()),
                                    kSheetSide * kSheetSide * 4, 6, 0);
        ASSERT_GE(m_sheet, 0);
        m_entry = TPageEntry{kEntryAt, kEntryAt, 24, 24, 0, 0, 24, 24, 24, 24, static_cast<int16_t>(m_sheet)};
        Select(MakeFont(false));
        GR_Texture_SetInterpolation(false);
        GR_Draw_SetColour(kWhite);
        GR_Draw_SetAlpha(1.0);
    }
    void TearDown() override
    {
        GR_SetCornerIdsEnabled(false);
        GR_Text_Reset();
        Font_Free();
        Sprite_FreeAll();
        GR_Texture_Free(m_sheet);
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    static void Fill(std::vector<uint32_t>& texels, int x, int y, int w, int h, uint32_t value)
    {
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                texels[static_cast<size_t>(kEntryAt + y + j) * kSheetSide + kEntryAt + x + i] = value;
            }
        }
    }

    CFontTD* MakeFont(bool withBox)
    {
        auto* font = new CFontTD();
        std::vector<FontGlyph*> glyphs;
        const auto add = [&](FontGlyph g, int pairs) {
            FontGlyph* glyph = font->NewGlyph(pairs);
            g.kerningCount = static_cast<int16_t>(pairs);
            *glyph = g;
            glyphs.push_back(glyph);
            return glyph;
        };
        add({'A', 1, 1, 4, 6, 6, 0, 2, 0}, 0);
        add({'B', 7, 1, 3, 6, 5, 1, 2, 0}, 1)->Pairs()[0] = FontKerning{'A', -2};
        add({' ', 0, 0, 0, 0, 4, 0, 0, 0}, 0);
        add({'Z', 12, 1, 2, 2, 0, 0, 0, 0}, 0);
        if (withBox) {
            add({static_cast<uint16_t>(kBox), 16, 1, 5, 6, 7, 0, 2, 0}, 0);
        }
        font->SetGlyphs(glyphs);
        font->texture = &m_entry;
        font->lineHeight = 10;
        font->ascender = 8;
        return font;
    }

    // The font becomes slot 0 and the current font.
    static CFontTD* Select(CFontTD* font)
    {
        Font_ResetTable(1);
        Font_SetSlot(0, font, "fnt_sheet");
        GR_Text_SetFont(0);
        return font;
    }
    static CFontTD& Font() { return *Font_Get(0); }

    int32_t m_sheet = -1;
    TPageEntry m_entry{};
    // Frames of a sprite font, alive until the sprite table is emptied.
    std::vector<TPageEntry> m_frames;
    std::vector<TPageEntry*> m_framePointers;
};

TEST_F(TextDrawTest, GlyphQuadsCarryTheirTexelsWithABorderKerningAndTheDrawingDepth)
{
    GR_SetDrawDepth(0.25f);
    const WrittenVertices w = Drawing_Capture([] { GR_Text_Draw(20, 10, "AB", -1, -1); });
    GR_SetDrawDepth(0.0f);
    ASSERT_EQ(Quads(w), 2u);
    EXPECT_EQ(w.primType, kPrimTriangleList);
    EXPECT_EQ(w.texture, GR_Texture_GetHandle(m_sheet));
    // 'A' at offset 0, yoffset 2, one texel around it; 'B' 6 on, 2 back for the pair, offset 1.
    const float expected[2][4] = {{19, 11, 25, 19}, {24, 11, 29, 19}};
    const float uv[2][4] = {{8, 8, 14, 16}, {14, 8, 19, 16}};
    for (size_t q = 0; q < 2; ++q) {
        EXPECT_FLOAT_EQ(CornerOf(w, q, 0).x, expected[q][0]) << q;
        EXPECT_FLOAT_EQ(CornerOf(w, q, 0).y, expected[q][1]) << q;
        EXPECT_FLOAT_EQ(CornerOf(w, q, 2).x, expected[q][2]) << q;
        EXPECT_FLOAT_EQ(CornerOf(w, q, 2).y, expected[q][3]) << q;
        EXPECT_FLOAT_EQ(CornerOf(w, q, 0).u, uv[q][0] / kSheetSide) << q;
        EXPECT_FLOAT_EQ(CornerOf(w, q, 0).v, uv[q][1] / kSheetSide) << q;
        EXPECT_FLOAT_EQ(CornerOf(w, q, 2).u, uv[q][2] / kSheetSide) << q;
        EXPECT_FLOAT_EQ(CornerOf(w, q, 2).v, uv[q][3] / kSheetSide) << q;
        for (size_t v = 0; v < 6; ++v) {
            EXPECT_FLOAT_EQ(w.textured[q * 6 + v].z, 0.25f);
        }
        // Triangle list order: TL, TR, BR, BR, BL, TL.
        EXPECT_EQ(std::memcmp(&w.textured[q * 6 + 2], &w.textured[q * 6 + 3], sizeof(VertexTextured)), 0);
        EXPECT_EQ(std::memcmp(&w.textured[q * 6], &w.textured[q * 6 + 5], sizeof(VertexTextured)), 0);
    }
}

TEST_F(TextDrawTest, ScaledFontsPlaceTheBorderByDrawer)
{
    Font().scaleX = 2.0f;
    Font().scaleY = 2.0f;
    Font().ascenderOffset = 3;
    Font().lineHeight = 5;  // drawn 10 high
    struct Case {
        const char* name;
        std::function<void()> draw;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        // One pixel before the scaled offsets; the pen starts ascenderOffset x 2 higher.
        {"plain", [] { GR_Text_Draw(20, 10, "A", -1, -1); }, 19, 7, 31, 23},
        // One texel, scaled.
        {"transformed", [] { GR_Text_DrawTransformed(20, 10, "A", -1, -1, 1, 1, 0); }, 18, 6, 30, 22},
        // The general routine at the unscaled offsets, scaled from there.
        {"colour", [] { GR_Text_DrawColour(20, 10, "A", -1, -1, kWhite, kWhite, kWhite, kWhite, 1); }, 19, 5, 31, 21},
    };
    for (const Case& c : cases) {
        const WrittenVertices w = Drawing_Capture(c.draw);
        ASSERT_EQ(Quads(w), 1u) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).x, c.left) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).y, c.top) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 2).x, c.right) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 2).y, c.bottom) << c.name;
    }
}

TEST_F(TextDrawTest, AlignmentMovesTheStartDifferentlyPerFront)
{
    struct Case {
        const char* name;
        int32_t halign, valign;
        int front;  // 0 plain, 1 colour, 2 transformed
        float left, top;  // of the first glyph's quad
    };
    // Three lines of 'A' (width 6) or "AB" (width 9), line height 10, separation 30, start (20, 100).
    const Case cases[] = {
        {"plain bottom: line height plus two separations", 0, 2, 0, 19, 31},
        {"colour bottom: three separations", 0, 2, 1, 19, 11},
        {"transformed bottom: three separations", 0, 2, 2, 19, 11},
        {"plain middle: integer halves of each", 0, 1, 0, 19, 66},
        {"colour middle: half of three separations", 0, 1, 1, 19, 56},
        {"transformed middle", 0, 1, 2, 19, 56},
        {"plain centre halves the width as an integer", 1, 0, 0, 15, 101},
        {"transformed centre halves it exactly", 1, 0, 2, 14.5f, 101},
        {"plain right", 2, 0, 0, 10, 101},
        {"transformed right", 2, 0, 2, 10, 101},
    };
    for (const Case& c : cases) {
        GR_Text_SetHAlign(c.halign);
        GR_Text_SetVAlign(c.valign);
        const char* text = c.halign != 0 ? "AB" : "A\nA\nA";
        const WrittenVertices w = Drawing_Capture([&] {
            if (c.front == 0) GR_Text_Draw(20, 100, text, 30, -1);
            if (c.front == 1) GR_Text_DrawColour(20, 100, text, 30, -1, kWhite, kWhite, kWhite, kWhite, 1);
            if (c.front == 2) GR_Text_DrawTransformed(20, 100, text, 30, -1, 1, 1, 0);
        });
        ASSERT_GE(Quads(w), 1u) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).x, c.left) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).y, c.top) << c.name;
        if (c.halign == 0) {
            ASSERT_EQ(Quads(w), 3u) << c.name;
            EXPECT_FLOAT_EQ(CornerOf(w, 2, 0).y, c.top + 60) << c.name;
        }
    }
}

TEST_F(TextDrawTest, TransformedTextTurnsAboveTheThresholdOnly)
{
    struct Case {
        float angle;
        bool turned;
    };
    for (const Case c : {Case{0.0005f, false}, Case{-0.0005f, false}, Case{0.001f, true}, Case{90.0f, true}}) {
        const WrittenVertices w = Drawing_Capture([&] { GR_Text_DrawTransformed(20, 10, "A", -1, -1, 1, 1, c.angle); });
        ASSERT_EQ(Quads(w), 1u);
        EXPECT_EQ(CornerOf(w, 0, 0).y != CornerOf(w, 0, 1).y, c.turned) << c.angle;
    }
    // A quarter turn counter-clockwise: the glyph's top edge runs upwards from (21, 11).
    const WrittenVertices w = Drawing_Capture([] { GR_Text_DrawTransformed(20, 10, "A", -1, -1, 1, 1, 90); });
    const Point corners[4] = {{21, 11}, {21, 5}, {29, 5}, {29, 11}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(CornerOf(w, 0, k).x, corners[k].x, 1e-4) << k;
        EXPECT_NEAR(CornerOf(w, 0, k).y, corners[k].y, 1e-4) << k;
    }
    // Bottom alignment of a turned line moves the start along the turned down axis (+x).
    GR_Text_SetVAlign(2);
    const WrittenVertices bottom = Drawing_Capture([] { GR_Text_DrawTransformed(20, 10, "A", -1, -1, 1, 1, 90); });
    EXPECT_NEAR(CornerOf(bottom, 0, 0).x, 11, 1e-4);
    EXPECT_NEAR(CornerOf(bottom, 0, 0).y, 11, 1e-4);
}

TEST_F(TextDrawTest, ColourFrontsBlendAlongTheLineAndMarkCorners)
{
    // "AA" is 12 wide: the first glyph spans t 0 .. 0.5, the second 0.5 .. 1.
    const uint32_t c1 = 0x000000, c2 = 0x0000C8, c3 = 0xC80000, c4 = 0x000000;
    WrittenVertices w = Drawing_Capture([&] { GR_Text_DrawColour(0, 0, "AA", -1, -1, c1, c2, c3, c4, 0.5); });
    ASSERT_EQ(Quads(w), 2u);
    const uint32_t expected[2][4] = {{0x00, 0x64, 0x640000, 0x00}, {0x64, 0xC8, 0xC80000, 0x640000}};
    for (size_t q = 0; q < 2; ++q) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(CornerOf(w, q, k).colour, 0x7F000000u | expected[q][k]) << q << "," << k;
        }
    }
    // A line of no width takes the start colours instead of dividing by 0.
    w = Drawing_Capture([&] { GR_Text_DrawColour(0, 0, "Z", -1, -1, 0xC8, c2, c3, 0xC8, 1); });
    ASSERT_EQ(Quads(w), 1u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(CornerOf(w, 0, k).colour, 0xFF0000C8u) << k;
    }
    // Corner ids: the corners differ only in the lowest bits of red and blue, for every front.
    GR_SetCornerIdsEnabled(true);
    const uint32_t ids[4] = {0x0, 0x1, 0x10000, 0x10001};
    const std::function<void()> fronts[] = {
        [] { GR_Text_Draw(0, 0, "AB", -1, -1); },
        [] { GR_Text_DrawTransformed(0, 0, "AB", -1, -1, 1, 1, 30); },
        [] { GR_Text_DrawColour(0, 0, "AB", -1, -1, 0x808080, 0x808080, 0x808080, 0x808080, 1); },
        [] { GR_Text_DrawTransformedColour(0, 0, "AB", -1, -1, 1, 1, 30, kWhite, kWhite, kWhite, kWhite, 1); },
    };
    for (const auto& front : fronts) {
        w = Drawing_Capture(front);
        ASSERT_EQ(Quads(w), 2u);
        for (size_t q = 0; q < 2; ++q) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(CornerOf(w, q, k).colour & 0x10001u, ids[k]) << q << "," << k;
                EXPECT_EQ(CornerOf(w, q, k).colour & ~0x10001u, CornerOf(w, q, 0).colour & ~0x10001u);
            }
        }
    }
}

TEST_F(TextDrawTest, MissingCharactersDrawTheStandInOrNothingAndBreakKerning)
{
    // Without a stand-in: 'A' and 'B' only, and 'B' is not pulled back after the gap.
    WrittenVertices w = Drawing_Capture([] { GR_Text_Draw(20, 10, "A\xC3\xA9" "B", -1, -1); });
    ASSERT_EQ(Quads(w), 2u);
    EXPECT_FLOAT_EQ(CornerOf(w, 1, 0).x, 26);
    // With one: three quads, the middle one on the stand-in's texels, and 'B' after its advance.
    Select(MakeFont(true));
    w = Drawing_Capture([] { GR_Text_Draw(20, 10, "A\xC3\xA9" "B", -1, -1); });
    ASSERT_EQ(Quads(w), 3u);
    EXPECT_FLOAT_EQ(CornerOf(w, 1, 0).u, (kEntryAt + 15) / static_cast<float>(kSheetSide));
    EXPECT_FLOAT_EQ(CornerOf(w, 2, 0).x, 20 + 6 + 7 + 1 - 1);
    // Empty texts and spaces draw nothing.
    for (const char* text : {"", "   ", "\n\n"}) {
        EXPECT_EQ(Drawing_Capture([&] { GR_Text_Draw(0, 0, text, -1, -1); }).total, 0) << '"' << text << '"';
    }
}

TEST_F(TextDrawTest, UncachedGlyphsAdvanceWithoutAQuad)
{
    FontGlyph* a = Font().GetGlyph('A', false);
    a->x = -1;
    a->y = -1;
    const WrittenVertices w = Drawing_Capture([] { GR_Text_Draw(20, 10, "AA B", -1, -1); });
    ASSERT_EQ(Quads(w), 1u);
    EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).x, 20 + 6 + 6 + 4 + 1 - 1);
}

TEST_F(TextDrawTest, LaidOutLinesTakeTheirPlaceSeparationGapAndBaseline)
{
    TextLines lines;
    lines.buffer = {'A', ' ', 'B', 0, 0};
    lines.lines.resize(3);
    lines.lines[0].x = 5;
    lines.lines[0].y = 7;
    lines.lines[0].gap = 3;
    lines.lines[1].start = 3;  // empty
    lines.lines[2].start = 0;
    lines.lines[2].y = 40;
    struct Case {
        const char* name;
        float scale;
        bool baseline;
        float aLeft, aTop, bLeft;
    };
    // Pen (25, 17): 'A' advances 6 + 1, the space 4 + 1 + gap 3, and 'B' is not kerned after the space.
    const Case cases[] = {
        {"top", 1, false, 24, 18, 40},
        {"baseline: line height minus ascender lower", 1, true, 24, 20, 40},
        {"scaled: the top stays unscaled", 2, false, 24, 18, 25 + 12 + 1 + 8 + 1 + 3 + 2 - 1},
    };
    for (const Case& c : cases) {
        Font().scaleX = Font().scaleY = c.scale;
        const WrittenVertices w = Drawing_Capture([&] { GR_Text_DrawLaidOut(20, 10, lines, 1, nullptr, c.baseline); });
        ASSERT_EQ(Quads(w), 4u) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).x, c.aLeft) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).y, c.aTop) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 2).y - CornerOf(w, 0, 0).y, 8 * c.scale) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 1, 0).x, c.bLeft) << c.name;
        // The third line has no gap and starts at its own y.
        EXPECT_FLOAT_EQ(CornerOf(w, 2, 0).y, c.aTop + 33) << c.name;
    }
}

TEST_F(TextDrawTest, DropShadowsDrawFirstAtTheOffsetAndLeaveNoShaderApplied)
{
    CFontTD& font = Font();
    font.sdfEnabled = true;
    font.sdfSpread = 2;
    font.effectParams.dropShadowOffsetX = 3;
    font.effectParams.dropShadowOffsetY = 4;
    struct Case {
        const char* name;
        bool effects, shadow;
        size_t quads;
    };
    const Case cases[] = {{"effects off", false, true, 1}, {"no shadow", true, false, 1}, {"shadow", true, true, 2}};
    for (const Case& c : cases) {
        font.effectParams.effectsEnabled = c.effects;
        font.effectParams.dropShadowEnable = c.shadow;
        const WrittenVertices w = Drawing_Capture([] { GR_Text_Draw(20, 10, "A", -1, -1); });
        ASSERT_EQ(Quads(w), c.quads) << c.name;
        // The spread's extra texels lie on every side of a distance-field glyph.
        EXPECT_FLOAT_EQ(CornerOf(w, c.quads - 1, 0).x, 20 - 2 - 1) << c.name;
        if (c.quads == 2) {
            EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).x, 20 - 2 - 1 + 3);
            EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).y, 10 + 2 - 2 - 1 + 4);
        }
        EXPECT_EQ(Font_GetAppliedSDFMode(), -1);
    }
    // The transformed fronts scale and turn the offsets with the text.
    const WrittenVertices w = Drawing_Capture([] { GR_Text_DrawTransformed(20, 10, "A", -1, -1, 2, 2, 90); });
    ASSERT_EQ(Quads(w), 2u);
    EXPECT_NEAR(CornerOf(w, 0, 0).x - CornerOf(w, 1, 0).x, 8, 1e-4);
    EXPECT_NEAR(CornerOf(w, 0, 0).y - CornerOf(w, 1, 0).y, -6, 1e-4);
}

TEST_F(TextDrawTest, SpriteFontsDrawFramesAboutTheirOriginAndNeverForSpaces)
{
    // Frames 0 and 1 are the sheet's 'A' and 'B' rectangles; the sprite is 6 x 8 with origin (2, 3).
    m_frames = {TPageEntry{kEntryAt + 1, kEntryAt + 1, 4, 6, 0, 0, 4, 6, 6, 8, static_cast<int16_t>(m_sheet)},
                TPageEntry{kEntryAt + 7, kEntryAt + 1, 3, 6, 1, 1, 3, 6, 6, 8, static_cast<int16_t>(m_sheet)}};
    m_framePointers = {&m_frames[0], &m_frames[1]};
    const int32_t sprite = Sprite_AddNew("spr_letters");
    CSprite* record = Sprite_Get(sprite);
    record->frameCount = 2;
    record->width = 6;
    record->height = 8;
    record->xorigin = 2;
    record->yorigin = 3;
    record->tpes = m_framePointers.data();
    const int32_t index = Font_AddSpriteExt(sprite, "AB", false, 1);
    ASSERT_GE(index, 0);
    GR_Text_SetFont(index);
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    // Each frame's top-left lands where its origin is taken off the pen: 'A' at (18, 7), 'B' after
    // 7 (the width and separation) and 4 for the space, one texel in for its trimmed offset.
    const Case cases[] = {
        {"plain", [] { GR_Text_Draw(20, 10, "A B", -1, -1); }},
        {"colour", [] { GR_Text_DrawColour(20, 10, "A B", -1, -1, kWhite, kWhite, kWhite, kWhite, 1); }},
        {"transformed, unturned", [] { GR_Text_DrawTransformed(20, 10, "A B", -1, -1, 1, 1, 0.0005f); }},
    };
    const float spaceShift = static_cast<float>(Font_Get(index)->GetShift(' '));
    for (const Case& c : cases) {
        const WrittenVertices w = Drawing_Capture(c.draw);
        ASSERT_EQ(Quads(w), 2u) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).x, 18) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 0, 0).y, 7) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 1, 0).x, 18 + 7 + spaceShift + 1) << c.name;
        EXPECT_FLOAT_EQ(CornerOf(w, 1, 0).y, 8) << c.name;
    }
    // Laid-out and turned lines move the pen onto the origin first: the frame's corner sits at the pen.
    TextLines lines;
    lines.buffer = {'A', 0};
    lines.lines.resize(1);
    const Case atPen[] = {
        {"laid out", [&] { GR_Text_DrawLaidOut(20, 10, lines, 0, nullptr, false); }},
        {"turned a quarter", [] { GR_Text_DrawTransformed(20, 10, "A", -1, -1, 1, 1, 90); }},
    };
    for (const Case& c : atPen) {
        const WrittenVertices w = Drawing_Capture(c.draw);
        ASSERT_EQ(Quads(w), 1u) << c.name;
        EXPECT_NEAR(CornerOf(w, 0, 0).x, 20, 1e-4) << c.name;
        EXPECT_NEAR(CornerOf(w, 0, 0).y, 10, 1e-4) << c.name;
    }
}

// Screen pixels of a glyph drawn white over black at whole pixels match its texels' alpha.
TEST_F(TextDrawTest, BitmapAndBuiltinFontsDrawTheirExactTexels)
{
    GR_Draw_Clear(kBlack);
    GR_Text_Draw(10, 10, "AB", -1, -1);
    std::vector<uint32_t> pixels = ScreenPixels();
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    for (int y = 10; y < 21; ++y) {
        for (int x = 8; x < 26; ++x) {
            const bool inA = x >= 10 && x < 14 && y >= 12 && y < 18;
            const bool inB = x >= 15 && x < 18 && y >= 12 && y < 18;
            EXPECT_EQ(at(x, y), inA || inB ? 0xFFFFFFFFu : kBlack) << x << "," << y;
        }
    }

    // The built-in font: every texel of 'H' and its border, alpha over black.
    GR_Text_SetFont(-1);
    CFontTD* builtin = GR_Text_GetFontObject();
    ASSERT_NE(builtin->texture, nullptr);
    D3DTexture* device = GR_Texture_GetHandle(builtin->texture->texture);
    GR_D3D_EnsureTexture(device, false, 0);
    uint32_t width = 0;
    const std::vector<uint32_t> texels = GraphicsTest_ReadTexture(device->device->texture, 0, &width, nullptr);
    const FontGlyph* h = builtin->GetGlyph('H', false);
    GR_Draw_Clear(kBlack);
    GR_Text_Draw(20, 4, "H", -1, -1);
    pixels = ScreenPixels();
    for (int j = -1; j <= h->h; ++j) {
        for (int i = -1; i <= h->w; ++i) {
            const uint32_t a = texels[static_cast<size_t>(h->y + j) * width + h->x + i] >> 24;
            const uint32_t grey = kBlack | a | (a << 8) | (a << 16);
            // Colour channels only: the target's alpha follows the blend, not the texel.
            EXPECT_TRUE(ColoursNear(at(20 + h->offset + i, 4 + h->yoffset + j) & kWhite, grey & kWhite, 1))
                << i << "," << j;
        }
    }
}

}  // namespace
