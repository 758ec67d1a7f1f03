// The colour, display, window and font rows through the registry, on a real device and window.
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Base/LoadSave.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunLoop.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Support/Support_Time.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The host's DejaVu Sans, copied into the save area where font files are looked for first.
constexpr const char* kDejaVuSans = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";

RValue Num(double v)
{
    return RValue_MakeReal(v);
}

// The result belongs to the caller, who has to release it with RValue_Free when it holds an array
// or a struct. The arguments are moved in, so a list can be used for one call only.
RValue CallRow(const char* name, std::vector<RValue> args)
{
    return Builtin_CallRow(name, std::move(args));
}

double Call(const char* name, std::vector<RValue> args = {})
{
    RValue result = CallRow(name, std::move(args));
    // An undefined result becomes -999, a number that no row in these tests returns, so that "no
    // result" differs from a result of 0. The value is read before the result is freed.
    const double value = result.Kind() == KIND_UNDEFINED ? -999.0 : RValue_ToReal(&result);
    RValue_Free(&result);
    return value;
}

double Member(const RValue& holder, const char* name)
{
    // The member is borrowed from the holder and must be read before the holder is freed. A holder
    // that is no struct and a member that is absent both give -999, so a failed lookup shows as a
    // mismatch and not as a crash.
    const RValue* v = holder.Kind() == KIND_OBJECT ? holder.obj->FindVarByName(name) : nullptr;
    return v != nullptr ? RValue_ToReal(v) : -999.0;
}

class RegistryRows : public testing::Test {
protected:
    void SetUp() override
    {
        // Emptied first, so only the graphics rows are registered, whatever an earlier test left
        // behind.
        Function_FreeAll();
        Function_Graphics_Init();
    }
    void TearDown() override { Function_FreeAll(); }
};

TEST_F(RegistryRows, ColourArithmeticFollowsItsTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Red sits in the low byte, so red 256 carries into green. Hue runs over 0..255, which puts
    // green at a third, 85. Merging 0x10 towards 0x20 by 2 gives 0x10 + 2 * 0x10 = 0x30, while
    // 0xC0 by 2 gives 0x180, of which only 0x80 stays in the byte.
    const Case cases[] = {
        {"make_colour_rgb", {255, 255, 255}, 16777215},
        {"make_color_rgb", {256, 0, 0}, 256},  // runs into green
        {"make_colour_rgb", {-1, 0, 0}, -1},
        {"make_colour_hsv", {0, 0, 255}, 16777215},
        {"make_colour_hsv", {255, 255, 255}, 255},  // a full turn is red again
        {"make_color_hsv", {0, 255, 255}, 255},
        {"make_colour_hsv", {300, 300, 300}, 255},  // clamped
        {"colour_get_red", {0x123456}, 0x56},
        {"color_get_green", {0x123456}, 0x34},
        {"colour_get_blue", {0x123456}, 0x12},
        {"colour_get_hue", {0x00FF00}, 85},
        {"color_get_value", {0x808080}, 128},
        {"colour_get_saturation", {0}, 0},
        {"merge_colour", {0, 0xFFFFFF, 0.5}, 0x808080},  // 127.5 to the even 128
        {"merge_color", {0x000010, 0x000020, 2}, 0x000030},  // extrapolated
        {"merge_colour", {0, 0xC0, 2}, 0x80},  // 384 wraps within its byte
        {"merge_colour", {0x102030, 0x405060, nan}, 0},
    };
    for (const Case& c : cases) {
        // Built anew for each case because the call takes the list over.
        std::vector<RValue> args;
        for (double a : c.args) {
            args.push_back(Num(a));
        }
        EXPECT_EQ(Call(c.name, std::move(args)), c.expected) << c.name << " " << c.args[0];
    }
}

TEST_F(RegistryRows, TimingMethodSleepMarginAndTheFixedAnswers)
{
    // The timing method and the sleep margin are global, so they are kept here and put back at the
    // end for the tests that follow.
    const int32_t savedMethod = Run_GetFrameWait().timingMethod;
    const int32_t savedMargin = g_SleepMargin;
    Call("display_set_timing_method", {Num(2)});
    EXPECT_EQ(Call("display_get_timing_method"), 2);
    EXPECT_EQ(g_GameSpeed.fixedSpeed.load(), 0) << "the system timer runs unpaced";
    Call("display_set_timing_method", {Num(7)});
    // Method 7 is refused as a whole: neither the stored method nor the fixed-speed flag that goes
    // with it may move.
    EXPECT_EQ(Call("display_get_timing_method"), 2) << "an unknown method changes nothing";
    EXPECT_EQ(g_GameSpeed.fixedSpeed.load(), 0);
    Call("display_set_timing_method", {Num(3)});
    EXPECT_EQ(g_GameSpeed.fixedSpeed.load(), 1);

    Call("display_set_sleep_margin", {Num(4)});
    EXPECT_EQ(Call("display_get_sleep_margin"), 4);
    Call("display_set_sleep_margin", {Num(-5)});
    EXPECT_EQ(Call("display_get_sleep_margin"), 0) << "a negative margin would oversleep every frame";

    EXPECT_EQ(Call("display_get_orientation"), 0);
    // The setter does nothing, so the window still reports itself visible afterwards. The
    // stay-on-top pair works the same way with a fixed answer of 0.
    Call("window_set_visible", {Num(0)});
    EXPECT_EQ(Call("window_get_visible"), 1);
    Call("window_set_stayontop", {Num(1)});
    EXPECT_EQ(Call("window_get_stayontop"), 0);
    EXPECT_EQ(Call("window_set_visible", {Num(1)}), -999.0) << "the empty rows leave the result undefined";
    Call("window_enable_borderless_fullscreen", {Num(1)});
    EXPECT_EQ(Call("window_get_borderless_fullscreen"), 1);
    Call("window_enable_borderless_fullscreen", {Num(0)});
    EXPECT_EQ(Call("window_get_borderless_fullscreen"), 0);
    Run_GetFrameWait().timingMethod = savedMethod;
    g_SleepMargin = savedMargin;
    // The method is put back by writing the field, which does not go through the row that also
    // sets this flag, so the flag is set separately.
    g_GameSpeed.fixedSpeed = 1;
}

TEST_F(RegistryRows, VisibleRectsKeepOnlyStrictOverlaps)
{
    // The source is asked for index 0, 1, 2 and so on until it returns false. The middle display
    // is detached and must not appear in the result.
    Window_SetDisplaySourceForTest([](DWORD index, WindowDisplay* display) {
        const WindowDisplay displays[] = {{true, true, {0, 0, 100, 100}}, {false, false, {0, 0, 0, 0}},
                                          {true, false, {100, 0, 200, 80}}};
        if (index >= 3) {
            return false;
        }
        *display = displays[index];
        return true;
    });
    // The rectangle ends exactly where the second display starts: it only touches it.
    RValue rects = CallRow("window_get_visible_rects", {Num(50), Num(10), Num(100), Num(90)});
    ASSERT_EQ(RValue_ArrayLength(&rects), 16);
    // Two records of eight numbers: the intersection, then the display. The four arguments are
    // edges, so the rectangle spans x from 50 to 100. It lies wholly on the first display and only
    // touches the second, whose intersection is therefore all zeros.
    const double expected[16] = {50, 10, 100, 90, 0, 0, 100, 100, 0, 0, 0, 0, 100, 0, 200, 80};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(RValue_ToReal(&rects.arr->elements[i]), expected[i]) << i;
    }
    RValue_Free(&rects);
    // Taken away again, as the source is global and later tests would otherwise see these
    // displays.
    Window_SetDisplaySourceForTest(nullptr);
}

class FontRows : public GraphicsRowsTest {
protected:
    void SetUp() override
    {
        GraphicsRowsTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be looked for here before going on without a device.
        if (HasFatalFailure()) {
            return;
        }
        Font_Init();
        // The returned value is the file area that was active before, and TearDown hands it back.
        m_previous = FileArea_Enter(m_bundle, m_save);
        uint32_t size = 0;
        void* bytes = LoadSave_ReadWholeFile(kDejaVuSans, &size);
        ASSERT_NE(bytes, nullptr);
        ASSERT_TRUE(LoadSave_WriteSaveFile("DejaVuSans.ttf", bytes, size));
        // The whole-file read returns a block that the caller must free, and the save file has
        // been written by now.
        MemoryManager::Free(bytes);
    }
    // Goes straight to DeviceTest::TearDown and skips the one of GraphicsRowsTest, so finishing
    // the frame and emptying the registry are done here by hand.
    void TearDown() override
    {
        m_font.Release();
        Font_Free();
        FileArea_Leave(m_previous);
        Sprite_Init();
        GR_D3D_FinishFrame(false);
        Function_FreeAll();
        DeviceTest::TearDown();
    }

    // A sprite font of "AB" over two frames of a 4 x 2 page.
    int32_t SpriteFont()
    {
        // The pixels can all be zero, since these tests look at where the glyphs lie on the page
        // and not at what they show.
        static const uint32_t texels[8] = {};
        if (!m_font.Make("spr_font", texels)) {
            ADD_FAILURE() << "the font's page";
            // Returns -1 after recording the failure, so the caller's check for an id of at least
            // 0 ends the test.
            return -1;
        }
        return Font_AddSpriteExt(m_font.sprite->index, "AB", true, 0);
    }

    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previous;
    TwoFrameSprite m_font;
};

TEST_F(FontRows, PagesGlyphsAndTheSpreadRange)
{
    ScriptErrorCapture errors;
    // The range covers characters 32 to 127, so 'A' can be cached and 0x4E00 further down cannot.
    const int32_t font = Font_AddFreeType("DejaVuSans.ttf", 16.0f, false, false, 32, 127);
    ASSERT_GE(font, 0);
    RValue uvs = CallRow("font_get_uvs", {Num(font)});
    ASSERT_EQ(RValue_ArrayLength(&uvs), 4);
    // This font has no page entry to narrow the coordinates, so the answer is the whole texture
    // from 0 to 1.
    const double whole[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RValue_ToReal(&uvs.arr->elements[i]), whole[i]) << "no page entry: " << i;
    }
    RValue_Free(&uvs);

    RValue cached = CallRow("font_cache_glyph", {Num(font), Num('A')});
    ASSERT_EQ(cached.Kind(), KIND_OBJECT);
    // The glyph is fetched from the font itself, so the struct is checked against the real place
    // on the page without fixing numbers that depend on rasterising.
    const FontGlyph* glyph = Font_Get(font)->GetGlyph('A', false);
    EXPECT_EQ(Member(cached, "x"), glyph->x);
    EXPECT_EQ(Member(cached, "y"), glyph->y);
    RValue_Free(&cached);
    RValue missing = CallRow("font_cache_glyph", {Num(font), Num(0x4E00)});
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED) << "a character outside the font's range";

    ConsoleCapture console(&DebugConsole);
    const int32_t start = static_cast<int32_t>(Call("font_get_sdf_spread", {Num(font)}));
    struct Case {
        int32_t spread;
        bool kept;
    };
    // Both ends of the range and the first value beyond each: 2 and 32 are taken, 1 and 33 are
    // refused.
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{32, true}, Case{33, false}}) {
        console.Clear();
        // Read again in each round, because a refused value must leave the one before it: 33
        // follows 32 and has to leave 32.
        const double before = Call("font_get_sdf_spread", {Num(font)});
        Call("font_sdf_spread", {Num(font), Num(c.spread)});
        EXPECT_EQ(Call("font_get_sdf_spread", {Num(font)}), c.kept ? c.spread : before) << c.spread;
        // The message must appear exactly when the value is refused. The console is cleared in
        // each round so that an earlier refusal cannot count.
        EXPECT_EQ(console.Contains("font_sdf_spread() - specified spread value " + std::to_string(c.spread) +
                                   " out of range (must be between 2 and 32)"),
                  !c.kept)
            << c.spread;
    }
    Call("font_sdf_spread", {Num(font), Num(start)});
    // A spread out of range is only reported on the console and raises no script error.
    EXPECT_TRUE(errors.Errors().empty());

    for (const char* name : {"font_get_uvs", "font_cache_glyph", "font_get_texture"}) {
        // Cleared before each row, so every one of the three has to raise an error of its own for
        // the unknown font.
        errors.Clear();
        Call(name, {Num(font + 1), Num('A')});
        ASSERT_FALSE(errors.Errors().empty()) << name;
    }
    Font_Delete(font);
    errors.Clear();
    // The id was valid until the line above deleted the font, so this checks that a stale id is
    // noticed.
    Call("font_get_texture", {Num(font)});
    EXPECT_EQ(errors.LastError(), "trying to get texture from non-existing font");
}

TEST_F(FontRows, EffectParamsFollowTheKeyRulesAndEnableKeepsThem)
{
    const int32_t font = Font_AddFreeType("DejaVuSans.ttf", 16.0f, false, false, 32, 127);
    ASSERT_GE(font, 0);
    RValue settings = RValue_MakeUndefined();
    KVObjectBase* s = Struct_Create(&settings);
    // The glow has only the Color spelling and must still be read. The outline has both spellings
    // with different values, which shows which one wins. The thickness of 100 is expected back as
    // 32.
    s->AddReal("glowColor", 0x112233);
    s->AddReal("outlineColour", 0x445566);
    s->AddReal("outlineColor", 0x778899);
    s->AddReal("thickness", 100);
    // The call receives a copy, so the test's own struct stays valid until it is freed further
    // down.
    RValue copy = RValue_MakeUndefined();
    RValue_CopyInit(&copy, &settings);
    Call("font_enable_effects", {Num(font), Num(1), copy});
    // A reference into the font, so the checks after the second call see its effect without
    // fetching the parameters again.
    const FontEffectParams& p = Font_Get(font)->effectParams;
    EXPECT_TRUE(p.effectsEnabled);
    EXPECT_EQ(p.glowColour, 0x112233u);
    EXPECT_EQ(p.outlineColour, 0x445566u) << "the Colour key wins";
    EXPECT_EQ(p.thickness, 32.0f);
    // The second argument switches the effects off and the third is a plain number, so there are
    // no settings to read and the earlier ones must remain.
    Call("font_enable_effects", {Num(font), Num(0), Num(5)});
    EXPECT_FALSE(p.effectsEnabled);
    EXPECT_EQ(p.glowColour, 0x112233u) << "disabling keeps the parameters; a number is no struct";
    RValue_Free(&settings);

    ScriptErrorCapture errors;
    Call("font_enable_effects", {Num(font + 7), Num(1)});
    EXPECT_EQ(errors.LastError(), "font_enable_effects() - font not found");
}

TEST_F(FontRows, SpriteFontsDescribeTheirGlyphsByCharOnlyAndRefuseDistanceFields)
{
    ScriptErrorCapture errors;
    const int32_t font = SpriteFont();
    ASSERT_GE(font, 0);
    RValue info = CallRow("font_get_info", {Num(font)});
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    // The pointers found from here on are borrowed from info and are valid only until it is freed.
    const RValue* sprite = info.obj->FindVarByName("spriteIndex");
    ASSERT_NE(sprite, nullptr);
    // The sprite is handed out as a typed reference and not as a plain number, although it still
    // converts to the index.
    EXPECT_EQ(sprite->Kind(), KIND_REF);
    EXPECT_EQ(RValue_ToInt32(sprite), m_font.sprite->index);
    const RValue* glyphs = info.obj->FindVarByName("glyphs");
    ASSERT_NE(glyphs, nullptr);
    // The glyph struct is keyed by the character itself. B is the second character of "AB" and so
    // carries frame 1.
    const RValue* b = glyphs->obj->FindVarByName("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Member(*b, "char"), 1) << "the frame field";
    // A sprite font's glyph has no place on a font page, so the member is absent and not zero.
    EXPECT_EQ(b->obj->FindVarByName("x"), nullptr);
    const RValue* effects = info.obj->FindVarByName("effectParams");
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(Member(*effects, "glowEnd"), 32);
    RValue_Free(&info);

    Call("font_enable_sdf", {Num(font), Num(1)});
    // The doubled backslash is an escape in the source; the message itself holds a single one.
    EXPECT_EQ(errors.LastError(), "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled "
                                  "for freetype fonts added using font_add()");

    // A page entry as the glyph page: coordinates over the page, and the texture handed out with the cookie.
    Font_Get(font)->texture = &m_font.entries[1];
    RValue uvs = CallRow("font_get_uvs", {Num(font)});
    ASSERT_EQ(RValue_ArrayLength(&uvs), 4);
    // The second frame takes the right half of the 4 x 2 page, texels 2 to 4 across, so u runs
    // from 0.5 to 1 and v over the full height.
    const double expected[4] = {0.5, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RValue_ToReal(&uvs.arr->elements[i]), expected[i]) << i;
    }
    RValue_Free(&uvs);
    RValue texture = CallRow("font_get_texture", {Num(font)});
    // The value has to lead back to the very same entry, not to one with equal contents.
    EXPECT_EQ(GR_TPE_FromValue(texture), &m_font.entries[1]);
    // The entry belongs to m_font, which TearDown releases before Font_Free runs. The font must
    // not point at it any longer by then.
    Font_Get(font)->texture = nullptr;
}

}  // namespace
