// Distance-field text on a real device: the three shaders of the game's data drawing plain, effect and shadow pixels.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Font/CFontTD.h"
#include "Files/Font/FontSDF.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/TextDraw.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/TextState.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Shader/CShader.h"
#include "Files/Support/GameData.h"
#include "Harness/DemoGame.h"
#include "DistanceFieldShaders.h"
#include "Harness/ShaderBlobWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Distance range of the font. The shaders' thresholds are derived from it: one unit of distance is
// 1 / (2 * 4) = 0.125 of the alpha range.
constexpr int32_t kSpread = 4;
// One row of distances, as alpha bytes: outside, around the outline and inside the glyph.
constexpr uint8_t kDistances[] = {0, 51, 102, 115, 128, 140, 153, 255};
// Has to equal the number of entries in kDistances, which SetUp and the expected rows go through
// together.
constexpr int32_t kGlyphWidth = 8;
constexpr int32_t kSheetWidth = 16;
constexpr int32_t kSheetHeight = 4;
// Whole pen positions put each texel of the glyph on exactly one pixel, so a drawn row can be
// compared texel by texel.
constexpr float kX = 10;
constexpr float kY = 10;
constexpr int32_t kShadowDrop = 3;

struct Rgba {
    double r, g, b, a;
};

// The same curve as the shader function smoothstep: 0 up to e0, 1 from e1 on, and 0.5 halfway
// between. e0 and e1 must differ, since their difference is the divisor.
double SmoothStep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Blends alpha along with the colour, so an opaque layer also raises the alpha of a faint one
// below it.
Rgba Lerp(const Rgba& p, const Rgba& q, double t)
{
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// The colour blended over black, as a screen word's colour channels.
uint32_t OverBlack(const Rgba& c)
{
    // Black adds nothing to the blend, so a channel is just its value times alpha. White at alpha
    // 0.5 gives 127.5, which is rounded to 128.
    const auto byte = [&](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v * c.a, 0.0, 1.0) * 255)); };
    return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16;
}

// Builds a small world for one glyph: the three shaders loaded from an image made in memory, a
// sheet with one row of distances, and a font in slot 0 that uses both. Tests change the font's
// effects, draw the glyph and compare the row with the same formulas worked out on the CPU.
class DistanceFieldTextTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        uint32_t payload = 0;
        uint32_t length = 0;
        std::vector<TestShaderEntry> entries;
        for (const DataFileShader& s : DistanceField_Shaders()) {
            entries.push_back({s.name, s.type, s.vertex, s.pixel, s.attributes});
        }
        // Fills in where the shader chunk's payload starts and how long it is. The image is a
        // member because GameData keeps being pointed at it until TearDown clears that.
        m_image = ShaderTest_Image(entries, &payload, &length);
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        ASSERT_TRUE(SHDR_Load(m_image.data() + payload, length, m_image.data()));
        for (int32_t k = 0; k < 3; ++k) {
            ASSERT_NE(Shader_Get(k), nullptr);
            // An error text means that a shader did not build. Stopping here gives the reason in
            // place of a row of wrong pixels later.
            ASSERT_EQ(Shader_Get(k)->errorText, nullptr) << Shader_Get(k)->errorText;
        }
        Font_Init();
        // Comes after SHDR_Load, since the shaders have to be there before the font code can look
        // them up.
        Font_InitSDFShaders();

        // The row of distances at (1, 1) of the sheet, clear texels around it.
        std::vector<uint32_t> texels(kSheetWidth * kSheetHeight, 0x00FFFFFF);
        for (int32_t i = 0; i < kGlyphWidth; ++i) {
            // The index is row 1, column 1 + i, so the first distance is texel 17. The colour
            // stays white and just the alpha carries the distance.
            texels[kSheetWidth + 1 + i] = 0x00FFFFFFu | uint32_t{kDistances[i]} << 24;
        }
        m_sheet = GR_Texture_Create(kSheetWidth, kSheetHeight, reinterpret_cast<const uint8_t*>(texels.data()),
                                    static_cast<uint32_t>(texels.size() * 4), 6, 0);
        ASSERT_GE(m_sheet, 0);
        // One page entry covering the whole sheet, so glyph positions are plain sheet positions.
        m_entry = TPageEntry{0, 0, kSheetWidth, kSheetHeight, 0, 0, kSheetWidth, kSheetHeight, kSheetWidth, kSheetHeight,
                             static_cast<int16_t>(m_sheet)};
        auto* font = new CFontTD();
        FontGlyph* glyph = font->NewGlyph(0);
        // The offset equals the spread: the row's first texel lands on the pen.
        *glyph = FontGlyph{'A', 1, 1, kGlyphWidth, 1, kGlyphWidth, kSpread, kSpread, 0};
        font->SetGlyphs({glyph});
        font->texture = &m_entry;
        font->lineHeight = 1;
        font->sdfEnabled = true;
        font->sdfSpread = kSpread;
        Font_ResetTable(1);
        Font_SetSlot(0, font, "fnt_distance");
        GR_Text_SetFont(0);
        // Interpolation is off before the text is drawn, which gives the first test known filters
        // to find restored afterwards.
        GR_Texture_SetInterpolation(false);
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_SetAlpha(1.0);
    }
    void TearDown() override
    {
        // Text state is reset before the font it selected is freed, and the shaders go before the
        // image they were loaded from is withdrawn.
        GR_Text_Reset();
        Font_Free();
        GR_Texture_Free(m_sheet);
        Shader_FreeAll();
        GR_Shader_FreeAll();
        Font_InitSDFShaders();  // forgets the freed shaders
        GameData_SetImage(nullptr, 0);
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    // Refers to the live font in slot 0, so a change takes effect at the next draw. SetUp makes a
    // new font, which keeps the settings from reaching another test.
    static FontEffectParams& Effects() { return Font_Get(0)->effectParams; }

    // Draws the row over black; the screen's colour channels along the row at y.
    std::vector<uint32_t> DrawnRow(int32_t y)
    {
        // Opaque black is the background that OverBlack assumes. It also removes the pixels of an
        // earlier draw in the same test.
        GR_Draw_Clear(0xFF000000);
        GR_Text_Draw(kX, kY, "A", -1, -1);
        const std::vector<uint32_t> pixels = ScreenPixels();
        std::vector<uint32_t> row;
        for (int32_t i = 0; i < kGlyphWidth; ++i) {
            // The alpha byte is masked off, because the expected words hold colour channels alone.
            row.push_back(pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(kX) + i] & 0xFFFFFF);
        }
        return row;
    }

    void ExpectRow(const std::vector<uint32_t>& row, const std::vector<uint32_t>& expected, const char* what)
    {
        for (size_t i = 0; i < row.size(); ++i) {
            // The allowance of 2 covers rounding between these doubles and the lower precision of
            // shader and texture.
            EXPECT_TRUE(ColoursNear(row[i], expected[i], 2))
                << what << " texel " << i << ": " << std::hex << row[i] << " expected " << expected[i];
        }
    }

    std::vector<uint8_t> m_image;
    int32_t m_sheet = -1;
    TPageEntry m_entry{};
};

// The edge is softened over 0.4 / spread on either side of 0.5 at one texel per pixel.
constexpr double kEdge = 0.4 / kSpread;

TEST_F(DistanceFieldTextTest, PlainShaderCutsAtHalfDistanceAndRestoresTheFilters)
{
    // Drawing distance fields may need other filters than the ones set, so both sampler states are
    // noted and compared after the draw.
    const uint32_t filters[2] = {g_RenderStateManager.GetSamplerState(0, 0), g_RenderStateManager.GetSamplerState(0, 1)};
    std::vector<uint32_t> expected;
    for (const uint8_t d : kDistances) {
        // The edge runs from 0.4 to 0.6. Distance 115 is 0.451, about a quarter of the way, which
        // gives alpha 0.162 and a grey of 41; 102 and below stay black, 153 and above are full
        // white.
        expected.push_back(OverBlack({1, 1, 1, SmoothStep(0.5 - kEdge, 0.5 + kEdge, d / 255.0)}));
    }
    ExpectRow(DrawnRow(static_cast<int32_t>(kY)), expected, "plain");
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 0), filters[0]);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 1), filters[1]);
    // The shader picked for the text must not stay selected, or later drawing would go through it.
    EXPECT_EQ(Shader_GetSelected(), nullptr);
    EXPECT_EQ(Font_GetAppliedSDFMode(), -1);
}

TEST_F(DistanceFieldTextTest, EffectShaderLayersTheCoreOverTheOutlineOverTheGlow)
{
    FontEffectParams& fx = Effects();
    fx.effectsEnabled = true;
    fx.coreColour = 0x0000FF;  // red
    fx.outlineEnable = true;
    fx.outlineDistance = 1;
    fx.outlineColour = 0x00FF00;  // green
    fx.glowEnable = true;
    fx.glowStart = 0;
    fx.glowEnd = 4;
    fx.glowColour = 0xFF0000;  // blue
    fx.glowAlpha = 0.5f;
    // Thresholds from the spread: 1 / (2 spread) per unit of distance below the core's 0.5.
    const double s = 1.0 / (2 * kSpread);
    // One unit is 0.125, so an outline distance of 1 puts its threshold at 0.375, and a glow end
    // of 4 lets the glow begin at 0.
    const double core = 0.5, outline = 0.5 - 1 * s, glowMin = 0.5 - 4 * s, glowMax = 0.5;
    std::vector<uint32_t> expected;
    for (const uint8_t byte : kDistances) {
        const double d = byte / 255.0;
        // Layers are applied from the back: glow, outline, core, so a nearer one covers the
        // others. At distance 102, or 0.4, the glow alpha is 0.448, the outline covers 0.684 of it
        // and the core nothing, which gives green 144 and blue 67.
        Rgba c{0, 0, 1, 0.5 * SmoothStep(glowMin, glowMax, d)};
        c = Lerp(c, {0, 1, 0, 1}, SmoothStep(outline - kEdge, outline + kEdge, d));
        c = Lerp(c, {1, 0, 0, 1}, SmoothStep(core - kEdge, core + kEdge, d));
        expected.push_back(OverBlack(c));
    }
    ExpectRow(DrawnRow(static_cast<int32_t>(kY)), expected, "effect");
    EXPECT_EQ(Shader_GetSelected(), nullptr);
}

TEST_F(DistanceFieldTextTest, ShadowPassBlursBelowAndTheTextDrawsOverIt)
{
    FontEffectParams& fx = Effects();
    fx.effectsEnabled = true;
    fx.dropShadowEnable = true;
    fx.dropShadowSoftness = 2;
    fx.dropShadowOffsetY = kShadowDrop;
    fx.dropShadowColour = 0xFF0000;  // blue
    const double s = 1.0 / (2 * kSpread);
    // Half of the softness of 2, since the blur is spread to both sides of 0.5. The shadow
    // therefore runs from 0.375 to 0.625, and distance 102 gives blue 7.
    const double soft = 1.0;
    std::vector<uint32_t> shadow;
    std::vector<uint32_t> text;
    for (const uint8_t byte : kDistances) {
        const double d = byte / 255.0;
        shadow.push_back(OverBlack({0, 0, 1, SmoothStep(0.5 - soft * s, 0.5 + soft * s, d)}));
        text.push_back(OverBlack({1, 1, 1, SmoothStep(0.5 - kEdge, 0.5 + kEdge, d)}));
    }
    // The glyph is one row high, so the row 3 pixels lower holds the shadow by itself. The text
    // row above it must come out as plain white text with no blue in it.
    ExpectRow(DrawnRow(static_cast<int32_t>(kY) + kShadowDrop), shadow, "shadow");
    ExpectRow(DrawnRow(static_cast<int32_t>(kY)), text, "text");
    // Without effects the shadow settings are ignored: one plain pass.
    fx.effectsEnabled = false;
    // dropShadowEnable is still set here, so a black row shows that effectsEnabled alone switches
    // the shadow off.
    const std::vector<uint32_t> none = DrawnRow(static_cast<int32_t>(kY) + kShadowDrop);
    for (const uint32_t pixel : none) {
        EXPECT_EQ(pixel, 0u);
    }
}

}  // namespace

namespace {

// The demo game's data carries the three shaders, and they become programs on the device.
TEST_F(DistanceFieldTextTest, TheDemoGamesDataCarriesTheShaders)
{
    // The shaders from SetUp are removed first, so the names found below can come from the demo's
    // data alone.
    Shader_FreeAll();
    GR_Shader_FreeAll();
    const std::vector<uint8_t> demo = DemoGame_Build();
    GameData_SetImage(demo.data(), static_cast<uint32_t>(demo.size()));
    // Chunks follow the 8-byte form header: a tag and a length each.
    bool found = false;
    // Needs 8 readable bytes for tag and length before it looks at a chunk, then steps over both
    // and the contents. A chunk of length 20 at 8 puts the next one at 36.
    for (size_t at = 8; at + 8 <= demo.size();) {
        uint32_t length = 0;
        std::memcpy(&length, demo.data() + at + 4, 4);
        if (std::memcmp(demo.data() + at, "SHDR", 4) == 0) {
            // The payload starts after the tag and length, while the last argument stays the start
            // of the whole image.
            ASSERT_TRUE(SHDR_Load(demo.data() + at + 8, length, demo.data()));
            found = true;
            break;
        }
        at += 8 + length;
    }
    ASSERT_TRUE(found);
    const char* names[] = {"__kv_sdf_shader", "__kv_sdf_effect_shader", "__kv_sdf_blur_shader"};
    for (const char* name : names) {
        const CShader* shader = Shader_Get(Shader_FindByName(name));
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_EQ(shader->errorText, nullptr) << name;
        // A program number of 0 or more shows that the device took the shader, beyond its merely
        // being listed in the data.
        EXPECT_GE(shader->program, 0) << name;
    }
    Shader_FreeAll();
    GR_Shader_FreeAll();
    // demo is a local and goes at the end of the test, so the image pointer is set back to the
    // fixture's own before that.
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
}

}  // namespace
