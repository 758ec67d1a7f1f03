// Sprite drawing on a real device: frame choice, culling, the checker's pixels under each transform, and the error texts.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/GameFamily.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr uint32_t kBlack = 0xFF000000;
// Draw calls take the blend as a colour without an alpha byte and the alpha as a separate
// argument, while kBlack carries 0xFF on top because it is compared with whole screen pixels.
constexpr uint32_t kWhite = 0xFFFFFF;
// Pixels whose centre lies this close (in pixels) to a texel edge may fall either way when rasterised.
constexpr double kEdgeMargin = 0.25;
// The 4 x 2 page: frame 0 is its left 2 x 2 checker, frame 1 its right one.
constexpr uint32_t kTexels[8] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF,
                                 0xFFFF00FF, 0xFFFFFF00, 0xFF808080, 0xFF4080C0};

// Fixture that holds one texture page, two entries cut from it and the list a sprite points at.
// Sprites only borrow m_list, so each test must leave m_sprite either null or pointing at a live
// sprite, which TearDown then detaches.
class SpriteDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        Sprite_Init();
        Sprite_ListenForDeletes();
        // With interpolation off a pixel takes the colour of exactly one texel, which the exact
        // comparison in ExpectChecker depends on.
        GR_Texture_SetInterpolation(false);
        GR_SpriteCulling_SetOn(true);
        m_page = GR_Texture_Create(4, 2, reinterpret_cast<const uint8_t*>(kTexels), sizeof kTexels, 6, 0);
        ASSERT_GE(m_page, 0);
        const int16_t page = static_cast<int16_t>(m_page);
        m_entries[0] = TPageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, page};
        // Only the x position on the page differs from frame 0: the second checker starts at texel
        // column 2. Both frames are untrimmed, 2 x 2 with no offset.
        m_entries[1] = TPageEntry{2, 0, 2, 2, 0, 0, 2, 2, 2, 2, page};
        m_list[0] = &m_entries[0];
        m_list[1] = &m_entries[1];
    }
    void TearDown() override
    {
        // The entry list is a member of the fixture, so the sprite lets go of it before
        // Sprite_Init resets the sprites. The pointer is null in tests that never call Checker.
        if (m_sprite != nullptr) {
            m_sprite->tpes = nullptr;
        }
        Sprite_Init();
        // A test stopped by a failed ASSERT can leave culling off, so the switch is put back here
        // for whatever runs next.
        GR_SpriteCulling_SetOn(true);
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    // The two-frame checker sprite with its origin.
    CSprite& Checker(int32_t xorigin, int32_t yorigin)
    {
        // Each call adds a new sprite and m_sprite remembers only the latest. A test that calls
        // this repeatedly has to detach and delete the earlier sprite itself.
        m_sprite = Sprite_Get(Sprite_AddNew("spr_checker"));
        m_sprite->tpes = m_list;
        m_sprite->frameCount = 2;
        m_sprite->width = 2;
        m_sprite->height = 2;
        m_sprite->xorigin = xorigin;
        m_sprite->yorigin = yorigin;
        // Runs last so that the radius is worked out from the final size and origin.
        m_sprite->ComputeBoundingRadius();
        return *m_sprite;
    }

    // Every screen pixel against the texel that the inverse of the transform puts under its centre
    // (black outside the frame); pixels whose centre lies near a texel edge are left out.
    void ExpectChecker(int32_t frame, float x, float y, float xo, float yo, float xs, float ys, float degrees,
                       const char* name)
    {
        const std::vector<uint32_t> pixels = ScreenPixels();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
        const double a = degrees * std::numbers::pi / 180.0;
        int checked = 0;
        int inFrame = 0;
        for (int py = 0; py < kHeight; ++py) {
            for (int px = 0; px < kWidth; ++px) {
                // Example: the quarter turn at (30, 24) with scale 8 and origin (1, 1). Pixel (27,
                // 21) has its centre at dx = dy = -2.5; with cos 0 and sin 1 that gives lx = 2.5 /
                // 8 + 1 = 1.3125 and ly = -2.5 / 8 + 1 = 0.6875, so the pixel must show the top
                // right texel of the frame.
                const double dx = px + 0.5 - x, dy = py + 0.5 - y;
                // Undo the counter-clockwise turn of a y-down screen, then the scale.
                const double lx = (dx * std::cos(a) - dy * std::sin(a)) / xs + xo;
                const double ly = (dx * std::sin(a) + dy * std::cos(a)) / ys + yo;
                // The distance to the nearest texel edge is in texels, and the scale turns it into
                // pixels. At scale 8, lx = 1.02 is 0.16 pixels from an edge and is skipped; at
                // scale 1 with whole-number positions each centre is 0.5 away and is kept.
                const double nearX = std::fabs(lx - std::round(lx)) * std::fabs(xs);
                const double nearY = std::fabs(ly - std::round(ly)) * std::fabs(ys);
                if (nearX < kEdgeMargin || nearY < kEdgeMargin) {
                    continue;
                }
                const bool inside = lx > 0 && lx < 2 && ly > 0 && ly < 2;
                // A page row is four texels, two for each frame. Frame 1 at lx = 1.3, ly = 0.6
                // reads index 0 * 4 + 1 * 2 + 1 = 3. The casts truncate, which equals flooring
                // here because inside already demands positive values.
                const uint32_t expected =
                    inside ? kTexels[static_cast<int>(ly) * 4 + frame * 2 + static_cast<int>(lx)] : kBlack;
                ++checked;
                inFrame += inside ? 1 : 0;
                // ASSERT ends this helper at the first wrong pixel instead of reporting thousands;
                // the calling test still goes on to its next step.
                ASSERT_EQ(pixels[static_cast<size_t>(py) * kWidth + px], expected)
                    << name << " at " << px << "," << py;
            }
        }
        // These two checks keep the comparison from passing emptily: more than half of the screen
        // must have been compared, and at least one of those pixels must lie in the frame.
        EXPECT_GT(checked, kWidth * kHeight / 2) << name;
        EXPECT_GT(inFrame, 0) << name;
    }

    int32_t m_page = -1;
    // Entries and list live as long as the fixture, so a sprite may point at them for a whole
    // test. Tests may swap a list slot to simulate a bad page, but must restore it afterwards.
    TPageEntry m_entries[2]{};
    TPageEntry* m_list[2]{};
    CSprite* m_sprite = nullptr;
};

TEST_F(SpriteDrawTest, SubImagesFloorAndWrapAndASequenceRefusesNegatives)
{
    CSprite& sprite = Checker(0, 0);
    // Four frames are claimed although the list has two entries. That works because this test only
    // selects frames and never draws; the count returns to 2 at the end.
    sprite.frameCount = 4;
    struct Case {
        double subimage;
        bool withSequence;
        int32_t frame;  // -1: nothing drawn
    };
    // 5.7 floors to 5 and wraps to 1. -4.5 floors to -5 and wraps to 3, where truncation would
    // give -4 and frame 0. With a sequence -1 is refused instead of wrapped, but 2.5 still floors
    // to 2.
    const Case cases[] = {
        {-1.0, false, 3}, {5.7, false, 1}, {0.0, false, 0},  {4.0, false, 0},  {-4.5, false, 3},
        {-0.25, false, 3}, {-1.0, true, -1}, {2.5, true, 2},
    };
    for (const Case& c : cases) {
        // Any non-null sequence pointer marks an embedded sequence; it is never read here.
        sprite.sequence = c.withSequence ? reinterpret_cast<CSequence*>(&sprite) : nullptr;
        int32_t frame = -1;
        const bool drawn = Sprite_SelectFrame(sprite, c.subimage, &frame);
        // A refusal is mapped to -1 whatever the call left in frame, so one expected value covers
        // both outcomes.
        EXPECT_EQ(drawn ? frame : -1, c.frame) << c.subimage << (c.withSequence ? " with sequence" : "");
    }
    sprite.sequence = nullptr;
    // Sub-images that do not fit an integer still land on a frame.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
        int32_t frame = -1;
        ASSERT_TRUE(Sprite_SelectFrame(sprite, odd, &frame));
        // Only the range is checked: C++ does not define the conversion of such doubles to an
        // integer, so no particular frame can be expected.
        EXPECT_TRUE(frame >= 0 && frame < 4) << odd;
    }
    // Without frames there is no count to wrap by, so the selection has to report false.
    sprite.frameCount = 0;
    int32_t frame = -1;
    EXPECT_FALSE(Sprite_SelectFrame(sprite, 0.0, &frame));
    sprite.frameCount = 2;
}

TEST_F(SpriteDrawTest, TransformedDrawsPlaceTheCheckerExactly)
{
    struct Case {
        const char* name;
        int32_t xo, yo;
        float subimage, x, y, xs, ys, angle;
    };
    // The sub-image 3.5 floors to 3 and wraps to frame 1 of 2. For the mirror in x, scale -8 and
    // origin 1 at x = 40 put texel edge 0 at 48 and edge 2 at 32, so the frame runs leftwards.
    const Case cases[] = {
        {"scaled 8 about the origin", 1, 1, 0, 24, 20, 8, 8, 0},
        {"second frame, wide scale", 0, 0, 3.5f, 4, 4, 12, 6, 0},
        {"mirrored in x", 1, 0, 0, 40, 10, -8, 8, 0},
        {"mirrored in y", 0, 1, 1, 10, 30, 6, -6, 0},
        {"quarter turn", 1, 1, 0, 30, 24, 8, 8, 90},
        {"turned 30 degrees", 0, 0, 1, 20, 20, 9, 9, 30},
    };
    for (const Case& c : cases) {
        CSprite& sprite = Checker(c.xo, c.yo);
        GR_Draw_Clear(kBlack);
        Sprite_Draw(sprite, c.subimage, c.x, c.y, c.xs, c.ys, c.angle, kWhite, 1.0f);
        // The expected frame comes from the selection that the test above covers, so a failure
        // here points at placement.
        int32_t frame = 0;
        ASSERT_TRUE(Sprite_SelectFrame(sprite, c.subimage, &frame));
        ExpectChecker(frame, c.x, c.y, static_cast<float>(c.xo), static_cast<float>(c.yo), c.xs, c.ys, c.angle, c.name);
        // Order matters: the borrowed list is detached before the sprite is deleted, and m_sprite
        // is cleared so that TearDown does not write to a deleted sprite.
        m_sprite->tpes = nullptr;
        Sprite_Delete(sprite.index);
        m_sprite = nullptr;
    }
}

TEST_F(SpriteDrawTest, InstancesDrawTheirFrameWithTheirVariables)
{
    CSprite& sprite = Checker(1, 1);
    auto* instance = new CInstance(20, 16, 900001, -1, false);
    instance->spriteIndex = sprite.index;
    instance->imageIndex = 1;
    // A negative scale, unequal factors and a quarter turn together reveal swapped axes, a lost
    // sign or a rotation applied before the scale.
    instance->imageXScale = -6;
    instance->imageYScale = 5;
    instance->imageAngle = 90;
    GR_Draw_Clear(kBlack);
    Sprite_DrawForInstance(sprite, instance);
    ExpectChecker(1, 20, 16, 1, 1, -6, 5, 90, "instance");

    // The simple form ignores the transform: the frame at 1:1 with its origin on the position.
    GR_Draw_Clear(kBlack);
    Sprite_DrawForInstanceSimple(sprite, instance);
    ExpectChecker(1, 20, 16, 1, 1, 1, 1, 0, "instance, simple");
    // The id table entry goes first, so that the table cannot lead to a freed instance.
    InstanceIdTable_Remove(instance->id);
    delete instance;
}

TEST_F(SpriteDrawTest, SimpleStretchedAndPartPlacements)
{
    CSprite& sprite = Checker(1, 1);
    GR_Draw_Clear(kBlack);
    Sprite_DrawSimple(sprite, 0, 10, 10);
    ExpectChecker(0, 10, 10, 1, 1, 1, 1, 0, "simple");

    // Stretched ignores the origin: the frame's top-left corner lands on (x, y).
    GR_Draw_Clear(kBlack);
    // The expected scales are the target size over the frame size: 24 / 2 = 12 and 16 / 2 = 8.
    Sprite_DrawStretched(sprite, 1, 8, 6, 24, 16, kWhite, 1.0f);
    ExpectChecker(1, 8, 6, 0, 0, 12, 8, 0, "stretched with a centred origin");
    struct Refused {
        float width, height;
    };
    // A zero or negative size must emit no vertices at all, not a degenerate or mirrored quad.
    for (const Refused& r : {Refused{0, 10}, Refused{10, -1}}) {
        const WrittenVertices none = Drawing_Capture([&] { Sprite_DrawStretched(sprite, 0, 8, 6, r.width, r.height, kWhite, 1); });
        EXPECT_EQ(none.total, 0) << r.width << " x " << r.height;
    }

    // A part is drawn unrotated: its quad's top edge stays level.
    const WrittenVertices part = Drawing_Capture([&] { Sprite_DrawPart(sprite, 0, 1, 0, 1, 2, 30, 5, 4, 4, kWhite, 1); });
    // One quad is written as two triangles, hence six vertices; the first two span its top edge, 1
    // texel * scale 4 = 4 pixels long.
    ASSERT_EQ(part.textured.size(), 6u);
    EXPECT_FLOAT_EQ(part.textured[0].y, part.textured[1].y);
    EXPECT_FLOAT_EQ(part.textured[1].x - part.textured[0].x, 4.0f);
    // The part starts at x itself: had the sprite's origin of 1 been applied at scale 4, it would
    // start at 26.
    EXPECT_FLOAT_EQ(part.textured[0].x, 30.0f);
}

TEST_F(SpriteDrawTest, SpritesOutsideTheViewAreCulledWhileTheSwitchIsOn)
{
    CSprite& sprite = Checker(0, 0);
    struct Case {
        const char* name;
        std::function<void()> draw;
        bool culledWhenOn;
    };
    // At x = -300 the 2 pixel frame is far outside, but scale 200 stretches it to 400 pixels, up
    // to x = 100. The variants that are never culled must write their quad even when it is wholly
    // off screen.
    const Case cases[] = {
        {"draw far left", [&] { Sprite_Draw(sprite, 0, -300, 10, 1, 1, 0, kWhite, 1); }, true},
        {"draw reaching in by its scale", [&] { Sprite_Draw(sprite, 0, -300, 10, 200, 1, 0, kWhite, 1); }, false},
        {"simple far below", [&] { Sprite_DrawSimple(sprite, 0, 10, 400); }, true},
        {"simple on screen", [&] { Sprite_DrawSimple(sprite, 0, 10, 10); }, false},
        {"general far right", [&] { Sprite_DrawGeneral(sprite, 0, 0, 0, 2, 2, 300, 10, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1); }, true},
        // The rectangle's circle is centred on its middle: at -100 with 240 pixels it reaches the screen.
        {"general wide enough", [&] { Sprite_DrawGeneral(sprite, 0, 0, 0, 2, 2, -100, 10, 120, 1, 0, kWhite, kWhite, kWhite, kWhite, 1); }, false},
        {"part is never culled", [&] { Sprite_DrawPart(sprite, 0, 0, 0, 2, 2, -300, 10, 1, 1, kWhite, 1); }, false},
        {"stretched is never culled", [&] { Sprite_DrawStretched(sprite, 0, -300, 10, 2, 2, kWhite, 1); }, false},
        {"pos is never culled", [&] { Sprite_DrawPos(sprite, 0, -300, 0, -298, 0, -298, 2, -300, 2, kWhite, 1); }, false},
    };
    for (bool on : {true, false}) {
        GR_SpriteCulling_SetOn(on);
        for (const Case& c : cases) {
            const WrittenVertices w = Drawing_Capture(c.draw);
            // The condition groups as (on && culledWhenOn), so with the switch off each case must
            // write its six vertices.
            EXPECT_EQ(w.total, on && c.culledWhenOn ? 0 : 6) << c.name << (on ? "" : ", culling off");
        }
    }
    // The switch is saved with a surface target and comes back when the target is reset.
    GR_SpriteCulling_SetOn(true);
    // The switch is on when the target is set and off while it is active. The first case, far to
    // the left, is culled again afterwards only if the reset brought the saved value back.
    const int32_t surface = GR_Surface_Create(16, 16, -1, 6);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
    GR_SpriteCulling_SetOn(false);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(Drawing_Capture(cases[0].draw).total, 0);
    GR_Surface_Free(surface, true);
}

TEST_F(SpriteDrawTest, ViewSpheresTestEveryPlane)
{
    struct Case {
        float x, y, radius;
        bool visible;
    };
    // Pairs straddle an edge: at x = -5 radius 4 reaches only -1 and misses the view, radius 6
    // reaches 1 and touches it. The other cases do the same for the top, bottom and right.
    const Case cases[] = {
        {32, 24, 1, true}, {-5, 24, 4, false}, {-5, 24, 6, true}, {32, -10, 9, false}, {32, 60, 13, true}, {80, 24, 10, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sprite_SphereInView(c.x, c.y, 0, c.radius, false), c.visible) << c.x << "," << c.y << " r " << c.radius;
        EXPECT_EQ(Sprite_SphereInView(c.x, c.y, 0, c.radius, true), c.visible) << "through identity world";
        // sphere_is_visible: the same test (no world matrix), a bool value.
        RValue args[4] = {RValue_MakeReal(c.x), RValue_MakeReal(c.y), RValue_MakeReal(0), RValue_MakeReal(c.radius)};
        // Starting from undefined makes the kind check fail if the function never writes its
        // result.
        RValue result = RValue_MakeUndefined();
        F_SphereIsVisible(result, nullptr, nullptr, 4, args);
        EXPECT_EQ(result.Kind(), KIND_BOOL);
        EXPECT_EQ(result.real, c.visible ? 1.0 : 0.0) << "sphere_is_visible";
    }
}

TEST_F(SpriteDrawTest, FailuresNameTheSpriteAndTheVariant)
{
    CSprite& sprite = Checker(0, 0);
    sprite.name = "spr_bad";
    auto* instance = new CInstance(10, 10, 900002, -1, false);
    instance->spriteIndex = sprite.index;
    struct Case {
        const char* name;
        std::function<void()> draw;
        // The number in brackets differs by variant and by kind of failure, so the expected text
        // also proves which drawing path reported it.
        const char* byEntry;    // a page entry on a texture that does not exist
        const char* byTexture;  // a texture id that does not exist
    };
    const Case cases[] = {
        {"draw", [&] { Sprite_Draw(sprite, 0, 10, 10, 1, 1, 0, kWhite, 1); }, "spr_bad", "spr_bad"},
        {"instance", [&] { Sprite_DrawForInstance(sprite, instance); }, "(3) spr_bad", "(4) spr_bad"},
        {"pos", [&] { Sprite_DrawPos(sprite, 0, 0, 0, 2, 0, 2, 2, 0, 2, kWhite, 1); }, "(5) spr_bad", nullptr},
        {"simple", [&] { Sprite_DrawSimple(sprite, 0, 10, 10); }, "(7) spr_bad", "(6) spr_bad"},
        {"instance simple", [&] { Sprite_DrawForInstanceSimple(sprite, instance); }, "(9) spr_bad", "(8) spr_bad"},
        {"stretched", [&] { Sprite_DrawStretched(sprite, 0, 0, 0, 4, 4, kWhite, 1); }, "(10) spr_bad", "(11) spr_bad"},
        {"part", [&] { Sprite_DrawPart(sprite, 0, 0, 0, 1, 1, 0, 0, 1, 1, kWhite, 1); }, "(12) spr_bad", "(13) spr_bad"},
        {"general", [&] { Sprite_DrawGeneral(sprite, 0, 0, 0, 1, 1, 9, 9, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1); },
         "(14) spr_bad", "(15) spr_bad"},
        {"tiled", [&] { Sprite_DrawTiled(sprite, 0, 0, 0, 1, 1, true, true, 0, 0, 64, 48, kWhite, 1); }, "(16) spr_bad",
         "(17) spr_bad"},
    };
    int32_t missingTexture = 999;
    for (const Case& c : cases) {
        // A missing entry is reported before any emitter runs.
        m_list[0] = nullptr;
        {
            ConsoleCapture console(&DebugConsole);
            c.draw();
            EXPECT_EQ(console.Text(), "Error: Texture page for spr_bad is not loaded\n") << c.name;
        }
        // A copy is broken, so m_entries[0] stays intact. The copy lives for one pass of the loop,
        // and the list must point back at the real entry before the pass ends.
        TPageEntry broken = m_entries[0];
        broken.texture = static_cast<int16_t>(missingTexture);
        m_list[0] = &broken;
        {
            ConsoleCapture console(&DebugConsole);
            c.draw();
            EXPECT_EQ(console.Text(), std::string("Error attempting to draw sprite ") + c.byEntry + "\n") << c.name;
        }
        // Sprites made at run time draw from texture ids; a frame past their list has no page.
        sprite.tpes = nullptr;
        sprite.textures = &missingTexture;
        sprite.textureCount = 1;
        if (c.byTexture != nullptr) {
            ConsoleCapture console(&DebugConsole);
            c.draw();
            EXPECT_EQ(console.Text(), std::string("Error attempting to draw sprite ") + c.byTexture + "\n") << c.name;
            // An empty list makes frame 0 lie past its end, so the message changes from a failed
            // draw to a page that is not loaded.
            sprite.textureCount = 0;
            console.Clear();
            c.draw();
            EXPECT_EQ(console.Text(), "Error: Texture page for spr_bad is not loaded\n") << c.name << ", past the list";
        }
        // The list was a local variable's address, so it is dropped before the entry list is put
        // back for the next case.
        sprite.textures = nullptr;
        sprite.textureCount = 0;
        sprite.tpes = m_list;
        m_list[0] = &m_entries[0];
    }
    InstanceIdTable_Remove(instance->id);
    delete instance;
}

TEST_F(SpriteDrawTest, NineSliceSpritesAreRefusedByTheVariantsThatCannotHonourThem)
{
    CSprite& sprite = Checker(0, 0);
    auto* settings = new CNineSliceData();
    settings->enabled = 1;
    sprite.SetNineSlice(settings);
    const std::string refused = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    const std::function<void()> draws[] = {
        [&] { Sprite_DrawPart(sprite, 0, 0, 0, 1, 1, 10, 10, 1, 1, kWhite, 1); },
        [&] { Sprite_DrawGeneral(sprite, 0, 0, 0, 1, 1, 10, 10, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1); },
        [&] { Sprite_DrawPos(sprite, 0, 0, 0, 2, 0, 2, 2, 0, 2, kWhite, 1); },
        [&] { Sprite_DrawTiled(sprite, 0, 0, 0, 1, 1, true, true, 0, 0, 64, 48, kWhite, 1); },
    };
    for (const auto& draw : draws) {
        // A fresh capture for each variant lets the count below demand exactly one error per draw.
        ScriptErrorCapture errors;
        const WrittenVertices w = Drawing_Capture(draw);
        EXPECT_EQ(w.total, 0);
        ASSERT_EQ(errors.Errors().size(), 1u);
        EXPECT_NE(errors.Errors()[0].find(refused), std::string::npos) << errors.Errors()[0];
    }
    // The general form tests culling first: a culled nine-slice sprite raises nothing.
    ScriptErrorCapture errors;
    // Position (500, 500) is off screen and culling is on, so the draw must return before it
    // reaches the nine-slice check.
    Sprite_DrawGeneral(sprite, 0, 0, 0, 1, 1, 500, 500, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1);
    EXPECT_TRUE(errors.Errors().empty());
    sprite.SetNineSlice(nullptr);
}

TEST_F(SpriteDrawTest, SpritesWithoutFramesOrOfOtherKindsDrawNothingQuietly)
{
    CSprite& sprite = Checker(0, 0);
    sprite.frameCount = 0;
    ConsoleCapture console(&DebugConsole);
    EXPECT_EQ(Drawing_Capture([&] { Sprite_Draw(sprite, 0, 10, 10, 1, 1, 0, kWhite, 1); }).total, 0);
    // A sprite without frames is not an error, unlike a missing page, which prints a message.
    EXPECT_EQ(console.Text(), "");
    sprite.frameCount = 2;
    for (uint32_t kind : {SPRITE_KIND_SWF, SPRITE_KIND_SVG}) {
        sprite.kind = kind;
        EXPECT_EQ(Drawing_Capture([&] { Sprite_DrawPart(sprite, 0, 0, 0, 1, 1, 10, 10, 1, 1, kWhite, 1); }).total, 0);
        EXPECT_EQ(Drawing_Capture([&] { Sprite_DrawGeneral(sprite, 0, 0, 0, 1, 1, 10, 10, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1); }).total, 0);
    }
    sprite.kind = SPRITE_KIND_BITMAP;
}

}  // namespace
