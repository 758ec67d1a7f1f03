// Nine-slice drawing on a real device: border cuts, tile modes, mirroring and origin as pixels, winding, and the cache's reuse.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Sprite/NineSliceDraw.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Harness/ConsoleCapture.h"

#include <cmath>
#include <optional>

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kSide = 64;    // the frame
constexpr int32_t kBorder = 16;  // every border
constexpr int32_t kCanvasW = 224;
constexpr int32_t kCanvasH = 128;
constexpr int32_t kStretch = 0, kRepeat = 1, kMirror = 2, kBlank = 3, kHide = 4;

// Texel of the frame: blue names its region, red and green its 4 x 4 block inside the frame.
uint32_t Texel(int32_t x, int32_t y)
{
    const auto band = [](int32_t v) { return v < kBorder ? 0 : v < kSide - kBorder ? 1 : 2; };
    const uint32_t region = static_cast<uint32_t>(band(y) * 3 + band(x));
    return 0xFF000000u | (region * 28u) << 16 | static_cast<uint32_t>(y / 4 * 16) << 8 | static_cast<uint32_t>(x / 4 * 16);
}

// Where a destination offset d (pixels from the drawn frame's start, unsigned) takes its source along
// one axis of a frame kSide long with borders kBorder, drawn size long, the centre in the given mode:
// the source coordinate, or none where nothing is drawn.
std::optional<double> AxisSource(double d, double size, int32_t centreMode)
{
    const double middle = kSide - 2 * kBorder;
    if (d < 0 || d >= size) return std::nullopt;
    if (size < kBorder) return d;  // only the left border, cut
    if (size < 2 * kBorder) return d < kBorder ? d : d - kBorder + (kSide - kBorder);  // right border's left part
    if (d < kBorder) return d;
    const double centre = size - 2 * kBorder;
    if (d >= kBorder + centre) return kSide - (size - d);
    const double t = d - kBorder;
    switch (centreMode) {
    case kStretch:
        return kBorder + t * middle / centre;
    case kRepeat:
        return kBorder + std::fmod(t, middle);
    case kMirror: {
        const int tile = static_cast<int>(t / middle);
        const double within = std::fmod(t, middle);
        const double shown = std::min(middle, centre - tile * middle);  // a cut last tile shows its start, flipped
        return tile % 2 == 0 ? kBorder + within : kBorder + shown - within;
    }
    case kBlank:
        return t < middle ? std::optional<double>(kBorder + t) : std::nullopt;
    default:
        return std::nullopt;
    }
}

class NineSliceDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        Sprite_Init();
        Sprite_ListenForDeletes();
        GR_Texture_SetInterpolation(false);
        std::vector<uint32_t> texels;
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) texels.push_back(Texel(x, y));
        }
        m_page = GR_Texture_Create(kSide, kSide, reinterpret_cast<const uint8_t*>(texels.data()),
                                   static_cast<uint32_t>(texels.size() * 4), 6, 0);
        ASSERT_GE(m_page, 0);
        m_entry = TPageEntry{0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide, static_cast<int16_t>(m_page)};
        m_list[0] = &m_entry;
        m_sprite = MakeSprite("spr_panel");
        m_settings = new CNineSliceData();
        m_settings->enabled = 1;
        m_settings->left = m_settings->top = m_settings->right = m_settings->bottom = kBorder;
        m_sprite->SetNineSlice(m_settings);
        m_canvas = GR_Surface_Create(kCanvasW, kCanvasH, -1, 6);
        ASSERT_GE(m_canvas, 0);
    }
    void TearDown() override
    {
        GR_Surface_Free(m_canvas, true);
        for (int32_t i = 0; i < Sprite_SlotCount(); ++i) {
            if (CSprite* s = Sprite_Get(i)) {
                s->tpes = nullptr;
                s->SetNineSlice(nullptr);
            }
        }
        Sprite_Init();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    CSprite* MakeSprite(const char* name)
    {
        CSprite* sprite = Sprite_Get(Sprite_AddNew(name));
        sprite->tpes = m_list;
        sprite->frameCount = 1;
        sprite->width = kSide;
        sprite->height = kSide;
        return sprite;
    }

    std::vector<uint32_t> DrawOnCanvas(const std::function<void()>& draw)
    {
        EXPECT_TRUE(GR_Surface_SetTarget(0, m_canvas, -1));
        GR_Draw_Clear(kBlack);
        draw();
        VertexBuilder_Flush();
        EXPECT_TRUE(GR_Surface_ResetTarget());
        D3DTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(m_canvas));
        if (texture == nullptr || texture->device == nullptr) return {};
        return GraphicsTest_ReadTexture(texture->device->texture, 0, nullptr, nullptr);
    }

    // Every canvas pixel against the texel the layout puts under its centre; the frame is drawn
    // width x height with its top-left corner at (x0, y0), mirrored where a size is negative. Corners
    // stretch, the four edges take one mode and the centre another, on both axes of the region.
    void ExpectLayout(const std::vector<uint32_t>& pixels, float x0, float y0, float width, float height,
                      int32_t edges, int32_t centre, const char* name)
    {
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kCanvasW * kCanvasH)) << name;
        const double sx = width < 0 ? -1 : 1, sy = height < 0 ? -1 : 1;
        const auto band = [](double d, double size) { return d < kBorder ? 0 : d >= size - kBorder ? 2 : 1; };
        const auto source = [&](double px, double py) -> std::optional<uint32_t> {
            const double dx = (px - x0) * sx, dy = (py - y0) * sy;
            const int bx = band(dx, std::fabs(width)), by = band(dy, std::fabs(height));
            const int32_t mode = bx == 1 && by == 1 ? centre : bx == 1 || by == 1 ? edges : kStretch;
            const auto u = AxisSource(dx, std::fabs(width), mode);
            const auto v = AxisSource(dy, std::fabs(height), mode);
            if (!u || !v) return std::nullopt;
            return Texel(static_cast<int32_t>(*u), static_cast<int32_t>(*v));
        };
        int mismatches = 0;
        for (int py = 0; py < kCanvasH; ++py) {
            for (int px = 0; px < kCanvasW; ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                // Pixels near a block edge of the layout may fall either way.
                const auto here = source(cx, cy);
                if (here != source(cx - 0.3, cy) || here != source(cx + 0.3, cy) || here != source(cx, cy - 0.3) ||
                    here != source(cx, cy + 0.3)) {
                    continue;
                }
                const uint32_t expected = here.value_or(kBlack);
                const uint32_t got = pixels[static_cast<size_t>(py) * kCanvasW + px];
                if (got != expected && ++mismatches <= 3) {
                    ADD_FAILURE() << name << " at " << px << "," << py << ": " << std::hex << got << " instead of "
                                  << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << name;
    }

    void SetModes(int32_t edges, int32_t centre)
    {
        for (int i = 0; i < 4; ++i) m_settings->tilemode[i] = edges;
        m_settings->tilemode[4] = centre;
        m_settings->cacheDirty = 1;
    }

    int32_t m_page = -1;
    int32_t m_canvas = -1;
    TPageEntry m_entry{};
    TPageEntry* m_list[1]{};
    CSprite* m_sprite = nullptr;
    CNineSliceData* m_settings = nullptr;
};

TEST_F(NineSliceDrawTest, StretchedBordersKeepTheirSizeAndCutWhenTheSizeIsSmall)
{
    struct Case {
        const char* name;
        float x, y, width, height;
    };
    const Case cases[] = {
        {"200 x 100", 8, 8, 200, 100},
        {"20 wide: the right border shows its left 4 pixels", 8, 8, 20, 100},
        {"10 wide: only the left border, cut", 8, 8, 10, 40},
        {"natural size", 30, 20, 64, 64},
        {"negative width mirrors about the position", 210, 8, -200, 100},
        {"both negative", 210, 110, -150, -90},
    };
    for (const Case& c : cases) {
        const auto pixels = DrawOnCanvas([&] {
            NineSlice_Draw(*m_settings, c.x, c.y, c.width, c.height, 0, kWhite, 1, 0, *m_sprite, true);
        });
        ExpectLayout(pixels, c.x, c.y, c.width, c.height, kStretch, kStretch, c.name);
    }
}

TEST_F(NineSliceDrawTest, TheOriginScalesWithTheDrawnSize)
{
    m_sprite->xorigin = 32;
    m_sprite->yorigin = 16;
    // Through the sprite drawing: scale 3 x 1.5 gives 192 x 96, the origin lands 96 x 24 in.
    const auto pixels = DrawOnCanvas([&] { Sprite_Draw(*m_sprite, 0, 110, 40, 3, 1.5f, 0, kWhite, 1); });
    ExpectLayout(pixels, 110 - 96, 40 - 24, 192, 96, kStretch, kStretch, "origin scaled");
    // At a quarter turn the frame turns about the origin, which stays on the position.
    const auto turned = DrawOnCanvas([&] { Sprite_Draw(*m_sprite, 0, 110, 64, 1, 1, 90, kWhite, 1); });
    // A quarter turn puts frame offset (dx, dy) from the origin at (x + dy, y - dx): pixel (108, 46) shows (49, 14).
    EXPECT_EQ(turned[static_cast<size_t>(46) * kCanvasW + 108], Texel(49, 14));
}

TEST_F(NineSliceDrawTest, TiledModesRepeatMirrorBlankAndHide)
{
    struct Case {
        const char* name;
        int32_t edges, centre;
        float width, height;
    };
    // A 32-pixel centre over 100 pixels: four columns, the last 4 pixels wide; over 48: two rows.
    const Case cases[] = {
        {"centre repeats", kStretch, kRepeat, 132, 80},
        {"centre mirrors", kStretch, kMirror, 132, 80},
        {"centre blank", kStretch, kBlank, 132, 80},
        {"centre hidden", kStretch, kHide, 132, 80},
        {"everything repeats", kRepeat, kRepeat, 200, 112},
        {"mirrored drawing of a repeat", kRepeat, kRepeat, -132, 80},
    };
    for (const Case& c : cases) {
        SetModes(c.edges, c.centre);
        const float x = c.width < 0 ? 200.0f : 8.0f;
        const auto pixels = DrawOnCanvas([&] {
            NineSlice_Draw(*m_settings, x, 8, c.width, c.height, 0, kWhite, 1, 0, *m_sprite, true);
        });
        ExpectLayout(pixels, x, 8, c.width, c.height, c.edges, c.centre, c.name);
    }
}

TEST_F(NineSliceDrawTest, MirroredSizesKeepTheTrianglesWinding)
{
    const auto windings = [&](float width, float height) {
        const WrittenVertices w = Drawing_Capture([&] {
            NineSlice_Draw(*m_settings, 100, 60, width, height, 0, kWhite, 1, 0, *m_sprite, true);
        });
        std::vector<int> signs;
        for (size_t i = 0; i + 2 < w.textured.size(); i += 3) {
            const VertexTextured &a = w.textured[i], &b = w.textured[i + 1], &c = w.textured[i + 2];
            const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            signs.push_back(cross > 0 ? 1 : -1);
        }
        return signs;
    };
    for (int32_t mode : {kStretch, kRepeat}) {
        SetModes(mode, mode);
        const std::vector<int> plain = windings(100, 80);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(std::count(plain.begin(), plain.end(), plain[0]), static_cast<long>(plain.size()));
        for (auto [w, h] : {std::pair{-100.0f, 80.0f}, std::pair{100.0f, -80.0f}, std::pair{-100.0f, -80.0f}}) {
            const std::vector<int> mirrored = windings(w, h);
            ASSERT_FALSE(mirrored.empty());
            EXPECT_EQ(std::count(mirrored.begin(), mirrored.end(), plain[0]), static_cast<long>(mirrored.size()))
                << "mode " << mode << " at " << w << " x " << h;
        }
    }
}

TEST_F(NineSliceDrawTest, TheCacheIsReusedUntilItsKeyOrTheSettingsChange)
{
    SetModes(kStretch, kRepeat);
    const auto draw = [&](CSprite& sprite, float width) {
        NineSlice_Draw(*m_settings, 8, 8, width, 80, 0, kWhite, 1, 0, sprite, false);
    };
    // A mark in the cached positions survives exactly as long as the cache is reused.
    const auto mark = [&] { m_settings->cachePositions[0] = 12345.0f; };
    const auto marked = [&] { return m_settings->cachePositions[0] == 12345.0f; };
    draw(*m_sprite, 132);
    ASSERT_GT(m_settings->cacheCount, 0);
    EXPECT_EQ(m_settings->cacheDirty, 0);
    CSprite* other = MakeSprite("spr_other");
    other->SetNineSlice(m_settings);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool reused;
    };
    const Step steps[] = {
        {"same size, frame and sprite", [] {}, true},
        {"another size", [&] { draw(*m_sprite, 150); }, false},
        {"a border edited", [&] { m_settings->left = 12; m_settings->cacheDirty = 1; }, false},
        {"another sprite sharing the settings", [&] { draw(*other, 140); }, false},
        {"the origin moved", [&] { m_sprite->xorigin = 5; }, false},
        {"the frame resized", [&] { m_sprite->width = 48; }, false},
    };
    for (const Step& s : steps) {
        draw(*m_sprite, 140);
        mark();
        s.change();
        draw(*m_sprite, 140);
        EXPECT_EQ(marked(), s.reused) << s.name;
    }
    // The stretch path leaves the cache alone.
    SetModes(kStretch, kStretch);
    const int32_t count = m_settings->cacheCount;
    draw(*m_sprite, 90);
    EXPECT_EQ(m_settings->cacheCount, count);
    EXPECT_EQ(m_settings->cacheDirty, 1);
    other->tpes = nullptr;
}

TEST_F(NineSliceDrawTest, DegenerateSettingsAndHugeTilingStaySafe)
{
    struct Case {
        const char* name;
        int32_t border;
        float width;
    };
    // Borders meeting or crossing leave no centre to divide by.
    for (const Case& c : {Case{"borders meet", 32, 100}, Case{"borders cross", 40, 100}}) {
        m_settings->left = m_settings->right = c.border;
        for (int32_t mode : {kStretch, kRepeat}) {
            SetModes(mode, mode);
            const WrittenVertices w = Drawing_Capture([&] {
                NineSlice_Draw(*m_settings, 0, 0, c.width, 64, 0, kWhite, 1, 0, *m_sprite, true);
            });
            for (const VertexTextured& v : w.textured) {
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.u)) << c.name << ", mode " << mode;
            }
        }
    }
    // A frame without target size draws nothing.
    m_entry.cropWidth = 0;
    EXPECT_EQ(Drawing_Capture([&] { NineSlice_Draw(*m_settings, 0, 0, 90, 90, 0, kWhite, 1, 0, *m_sprite, true); }).total, 0);
    m_entry.cropWidth = kSide;
    // A 2-pixel centre repeated over a billion pixels stops at the vertex cap with one line.
    m_settings->left = m_settings->right = (kSide - 1) / 2;
    SetModes(kStretch, kRepeat);
    ConsoleCapture console(&DebugConsole);
    NineSlice_Draw(*m_settings, 0, 0, 1e9f, 64, 0, kWhite, 1, 0, *m_sprite, true);
    EXPECT_LE(m_settings->cacheCount, 1 << 20);
    EXPECT_GT(m_settings->cacheCount, 1 << 19);
    EXPECT_EQ(console.Lines().size(), 1u) << console.Text();
    // A trimmed frame whose centre lies wholly outside its pixels: the repeated centre adds nothing and
    // the billion-pixel draw ends at once.
    m_entry = TPageEntry{0, 0, 16, kSide, 0, 0, 16, kSide, kSide, kSide, static_cast<int16_t>(m_page)};
    m_settings->left = m_settings->right = kBorder;
    SetModes(kStretch, kRepeat);
    NineSlice_Draw(*m_settings, 0, 0, 1e9f, 1e9f, 0, kWhite, 1, 0, *m_sprite, true);
    EXPECT_LE(m_settings->cacheCount, 6 * 3);
    m_entry = TPageEntry{0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide, static_cast<int16_t>(m_page)};
    // Other kinds and frameless sprites draw nothing.
    m_sprite->kind = SPRITE_KIND_SWF;
    EXPECT_EQ(Drawing_Capture([&] { NineSlice_Draw(*m_settings, 0, 0, 90, 90, 0, kWhite, 1, 0, *m_sprite, true); }).total, 0);
    m_sprite->kind = SPRITE_KIND_BITMAP;
    m_sprite->frameCount = 0;
    EXPECT_EQ(Drawing_Capture([&] { NineSlice_Draw(*m_settings, 0, 0, 90, 90, 0, kWhite, 1, 0, *m_sprite, true); }).total, 0);
    m_sprite->frameCount = 1;
}

}  // namespace
