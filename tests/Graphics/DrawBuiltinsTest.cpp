// The drawing-state, clear, shape, pixel and switch built-ins through the registry on a real device.
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/Graphics3DFamily.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/DrawSwitches.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Run/RunFrame.h"

#include <string>
#include <vector>

namespace {

// Calls the script drawing built-ins by name, as a script would, and checks them through their
// getters, through the engine state behind them, or through pixels read back from the device. The
// fixture registers the built-ins afresh, opens a frame and clears it to a grey background, so a
// test can tell drawn pixels from untouched ones. Call and Numbers carry arguments in and results
// out as plain doubles. Switches, ports, cameras and the draw state outlive a single test, so
// whatever a test changes has to be put back before the next one runs.
constexpr uint32_t kBackground = 0xFF404040;  // 0xAABBGGRR
constexpr uint32_t kRed = 0x0000FF;           // engine colour (red in the low byte)
constexpr uint32_t kRedPixel = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kGreenPixel = 0xFF00FF00;
constexpr int kTolerance = 2;

// An undefined result becomes -999, a value no check here expects, so a built-in that returns
// nothing cannot pass for one that returns 0. The result is converted before it is freed.
double Call(const char* name, std::vector<RValue> args = {})
{
    RValue result = GraphicsTest_CallBuiltin(name, std::move(args));
    const double value = result.Kind() == KIND_UNDEFINED ? -999.0 : RValue_ToReal(&result);
    RValue_Free(&result);
    return value;
}

// Integer constants such as kRed may stand in the braces because they are constant expressions
// that a double holds exactly; a run-time uint32_t would be a narrowing error and needs a cast.
std::vector<RValue> Numbers(std::initializer_list<double> values)
{
    std::vector<RValue> args;
    for (double v : values) {
        args.push_back(RValue_MakeReal(v));
    }
    return args;
}

class DrawBuiltinsTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        Function_FreeAll();
        Function_Graphics_Init();
        Function_3D_Init();
        GR_Draw_ResetSwitches();
        // A failed assertion here returns from SetUp and skips the test body, but TearDown still
        // runs.
        ASSERT_TRUE(GR_D3D_StartFrame());
        // The colour goes in without its top byte, and alpha 1.0 supplies the 0xFF that makes the
        // cleared pixels equal kBackground.
        GR_Draw_ClearAlpha(kBackground & 0xFFFFFF, 1.0);
        GR_Draw_SetAlpha(1.0);
    }
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        GR_Draw_ResetSwitches();
        Function_FreeAll();
        GR_Draw_ResetStateForTest();
        DeviceTest::TearDown();
    }
};

TEST_F(DrawBuiltinsTest, StateRowsTruncateAlphaRoundPrecisionAndKeepTheAlphaByte)
{
    struct AlphaCase {
        double alpha;
        uint32_t byte;
    };
    // Alpha is clamped to 0..1, scaled by 255 and cut, not rounded: 0.999 gives 254.745 and so
    // 254, 0.5 gives 127.5 and so 127.
    for (const AlphaCase& c : {AlphaCase{1.5, 255}, AlphaCase{0.999, 254}, AlphaCase{0.5, 127}, AlphaCase{-2, 0}}) {
        Call("draw_set_alpha", Numbers({c.alpha}));
        EXPECT_EQ(GR_Draw_GetAlphaByte(), c.byte) << c.alpha;
        // The expected value is divided in float and then widened, since a division in double
        // would differ in the last bits and fail the exact comparison.
        EXPECT_EQ(Call("draw_get_alpha"), static_cast<double>(static_cast<float>(c.byte) / 255.0f)) << c.alpha;
    }
    Call("draw_set_alpha", Numbers({0.5}));
    Call("draw_set_colour", Numbers({kRed}));
    EXPECT_EQ(GR_Draw_GetColour() >> 24, 127u) << "the colour keeps the alpha byte";
    EXPECT_EQ(Call("draw_get_color"), kRed) << "and never returns it";

    struct PrecisionCase {
        double asked;
        double kept;
    };
    // The precision is cut down to a multiple of 4 and kept within 4..64: 30 becomes 28, 7 becomes
    // 4, 2 is raised to 4 and 100 lowered to 64.
    for (const PrecisionCase& c : {PrecisionCase{2, 4}, PrecisionCase{7, 4}, PrecisionCase{30, 28}, PrecisionCase{100, 64}}) {
        Call("draw_set_circle_precision", Numbers({c.asked}));
        EXPECT_EQ(Call("draw_get_circle_precision"), c.kept) << c.asked;
    }
    // An alignment out of range falls back to 0 instead of being clamped to the highest one, while
    // 2 is still a valid value.
    Call("draw_set_halign", Numbers({5}));
    EXPECT_EQ(Call("draw_get_halign"), 0.0);
    Call("draw_set_valign", Numbers({2}));
    EXPECT_EQ(Call("draw_get_valign"), 2.0);
    Call("draw_set_valign", Numbers({0}));

    Call("draw_set_font", Numbers({-1}));
    RValue font = GraphicsTest_CallBuiltin("draw_get_font", {});
    EXPECT_EQ(font.Kind(), KIND_REF) << "a font reference, not a plain number";
    // The upper 32 bits of the payload tag the kind of reference, and the lower 32 bits hold the
    // font id that the next check reads.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(font.i64) >> 32), 0x1000006u);
    EXPECT_EQ(RValue_ToInt32(&font), GR_Text_GetFont());
}

TEST_F(DrawBuiltinsTest, SwitchesClampTheirLevelsAndAnswerBools)
{
    Call("draw_set_swf_aa_level", Numbers({3}));
    EXPECT_EQ(Call("draw_get_swf_aa_level"), 1.0);
    Call("draw_set_svg_aa_level", Numbers({-0.5}));
    EXPECT_EQ(Call("draw_get_svg_aa_level"), 0.0);
    Call("draw_enable_svg_aa", Numbers({1}));
    EXPECT_TRUE(GR_Draw_Switches().svgAntialias);
    // Nothing has set this switch since SetUp, so the check pins its value after a reset: on.
    RValue on = GraphicsTest_CallBuiltin("draw_get_enable_skeleton_blend_override", {});
    // The kind is checked apart from the value, because a plain number 1 would also convert to
    // true.
    EXPECT_EQ(on.Kind(), KIND_BOOL);
    EXPECT_TRUE(RValue_ToBool(&on));
    Call("draw_enable_skeleton_blendmodes", Numbers({1}));
    RValue modes = GraphicsTest_CallBuiltin("draw_get_enable_skeleton_blendmodes", {});
    EXPECT_EQ(modes.Kind(), KIND_BOOL);
    EXPECT_TRUE(RValue_ToBool(&modes));
    Call("draw_enable_drawevent", Numbers({0}));
    EXPECT_FALSE(Run_GetDrawEventsEnabled());
    // The flag is switched back on so that the tests after this one do not run with draw events
    // off.
    Call("draw_enable_drawevent", Numbers({1}));
    EXPECT_TRUE(Run_GetDrawEventsEnabled());
}

TEST_F(DrawBuiltinsTest, ClearsRefuseTheirMessagesAndClearExtClearsOnlyWhatIsGiven)
{
    ScriptErrorCapture errors;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // One parameter too many and none at all give the same kind of message. For draw_clear_ext,
    // colour and alpha must come together or both be left undefined, and the message names the
    // missing one.
    const Case cases[] = {
        {"draw_clear_depth", Numbers({1, 2}), "draw_clear_depth() - should be passed a single parameter"},
        {"draw_clear_stencil", {}, "draw_clear_stencil() - should be passed a single parameter"},
        {"draw_clear_ext", Numbers({kRed}),
         "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {"draw_clear_ext", {RValue_MakeUndefined(), RValue_MakeReal(1)},
         "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
    };
    for (const Case& c : cases) {
        // Without this, the message of the previous case could satisfy a case that raised none.
        errors.Clear();
        Call(c.name, c.args);
        EXPECT_EQ(errors.LastError(), c.message) << c.name;
    }
    EXPECT_TRUE(ColoursNear(ScreenPixel(5, 5), kBackground, kTolerance)) << "a refused clear clears nothing";
    Call("draw_clear_ext");
    EXPECT_TRUE(ColoursNear(ScreenPixel(5, 5), kBackground, kTolerance)) << "no argument: nothing";
    Call("draw_clear_ext", Numbers({kGreen, 1}));
    EXPECT_TRUE(ColoursNear(ScreenPixel(5, 5), kGreenPixel, kTolerance));
    Call("draw_clear", Numbers({kRed}));
    EXPECT_TRUE(ColoursNear(ScreenPixel(5, 5), kRedPixel, kTolerance)) << "draw_clear is opaque";
}

TEST_F(DrawBuiltinsTest, ClearExtWithOnlyADepthClearsDepthAndKeepsTheColour)
{
    const int32_t surface = GR_Surface_Create(kWidth, kHeight, -1, kFormatRGBA8);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
    // Gives the surface the same background value as the screen, which the last pixel check relies
    // on.
    Call("draw_clear_alpha", Numbers({0x404040, 1}));
    Call("gpu_set_ztestenable", Numbers({1}));
    Call("gpu_set_zwriteenable", Numbers({1}));
    Call("gpu_set_zfunc", Numbers({4}));
    // Green is drawn at depth 10 and red later at 20, behind it. Red can only show over green if
    // the stored 10 was cleared in between.
    DrawRect(0, 0, 32, 16, kGreenPixel, 10);
    // Depth alone: the far rectangle drawn next passes, the green stays where it is not drawn over.
    Call("draw_clear_ext", {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeReal(1)});
    // Red covers only the left half of the green, so x 16 to 31 still shows whether the clear
    // touched the colour.
    DrawRect(0, 0, 16, 16, kRedPixel, 20);
    Call("gpu_set_ztestenable", Numbers({0}));
    // Sends the batched rectangles while the surface is still the target, before its texels are
    // read.
    VertexBuilder_Flush();
    ASSERT_TRUE(GR_Surface_ResetTarget());
    D3DTexture* colour = GR_Texture_GetHandle(GR_Surface_Get(surface)->colourTexture);
    const std::vector<uint32_t> px = GraphicsTest_ReadTexture(colour->device->texture, 0, nullptr, nullptr);
    ASSERT_EQ(px.size(), static_cast<size_t>(kWidth * kHeight));
    // Texels are indexed y * kWidth + x: (8, 8) lies in both rectangles, (24, 8) only in the green
    // one and (30, 30) in neither.
    EXPECT_EQ(px[8 * kWidth + 8], kRedPixel) << "the depth was cleared";
    EXPECT_EQ(px[8 * kWidth + 24], kGreenPixel) << "the colour was not";
    EXPECT_EQ(px[30 * kWidth + 30], kBackground);
    GR_Surface_Free(surface, true);
}

TEST_F(DrawBuiltinsTest, ShapeCornersRadiiAndOutlineFlags)
{
    Call("draw_set_colour", Numbers({kRed}));
    Call("draw_rectangle", Numbers({4, 4, 20, 20, 0}));
    EXPECT_TRUE(ColoursNear(ScreenPixel(4, 4), kRedPixel, kTolerance)) << "the rectangle's corner";
    EXPECT_TRUE(ColoursNear(ScreenPixel(20, 20), kRedPixel, kTolerance));
    EXPECT_TRUE(ColoursNear(ScreenPixel(22, 22), kBackground, kTolerance));
    // Each shape starts from a clean background, so a red pixel can only come from the shape just
    // drawn.
    Call("draw_clear", Numbers({0x404040}));

    // Radius 10 cuts the corner pixel; radius 1 keeps it.
    Call("draw_roundrect", Numbers({0, 0, 40, 40, 0}));
    // The centre of pixel (1, 1) is 8.5 away from the arc's centre (10, 10) on both axes, about
    // 12.0 in all, and so outside radius 10.
    EXPECT_TRUE(ColoursNear(ScreenPixel(1, 1), kBackground, kTolerance));
    EXPECT_TRUE(ColoursNear(ScreenPixel(20, 20), kRedPixel, kTolerance));
    Call("draw_roundrect_ext", Numbers({44, 0, 63, 40, 1, 1, 0}));
    EXPECT_TRUE(ColoursNear(ScreenPixel(46, 2), kRedPixel, kTolerance));
    Call("draw_clear", Numbers({0x404040}));

    struct Case {
        double outline;
        bool filled;
    };
    // 0.4 already asks for an outline, so the flag is not rounded to a whole number first, and a
    // negative value fills just as 0 does. Pixel (12, 12) lies well inside the triangle and away
    // from its edges, so only a filled one colours it.
    for (const Case& c : {Case{0.4, false}, Case{0, true}, Case{-1, true}}) {
        Call("draw_triangle", Numbers({2, 2, 60, 2, 2, 44, c.outline}));
        EXPECT_EQ(ColoursNear(ScreenPixel(12, 12), kRedPixel, kTolerance), c.filled) << c.outline;
        Call("draw_clear", Numbers({0x404040}));
    }
}

TEST_F(DrawBuiltinsTest, GetPixelReadsThroughTheRotatedCameraOfTheViewBeingDrawn)
{
    // View ports and cameras are global, so they are reset before the test and again after it.
    Window_ResetViewPortsForTest();
    Window_InitViewPorts();
    Camera_ResetManager();
    CCamera* camera = g_CameraManager.CreateCamera();
    Camera_SetViewRect(100.0f, 200.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), 180.0f, camera);
    Window_RegisterViewPort(0, 0, 0, kWidth, kHeight, 100.0f, 200.0f, kWidth, kHeight, 180.0f, -1, camera->GetID());
    // Puts the run in the state of drawing view 0; with it the pixel built-ins take room
    // coordinates and map them through that view's camera.
    Room_SetViewPassRunning(true);
    Room_SetCurrentView(0);
    // The room's top-left corner shows at the screen's bottom-right under a half-turned camera.
    DrawRect(100, 200, 116, 212, kRedPixel);
    EXPECT_TRUE(ColoursNear(ScreenPixel(kWidth - 4, kHeight - 4), kRedPixel, kTolerance));
    // Room point (104, 204) is 4 in from the view's top-left corner, which the half turn puts 4 in
    // from the bottom-right of the screen. The plain call drops the alpha byte and the ext call
    // keeps it; (150, 230) lies outside the rectangle and reads background.
    EXPECT_EQ(static_cast<uint32_t>(Call("draw_getpixel", Numbers({104, 204}))), kRedPixel & 0xFFFFFF);
    EXPECT_EQ(static_cast<uint32_t>(Call("draw_getpixel_ext", Numbers({104, 204}))), kRedPixel);
    EXPECT_EQ(static_cast<uint32_t>(Call("draw_getpixel", Numbers({150, 230}))), kBackground & 0xFFFFFF);
    Room_SetCurrentView(-1);
    Room_SetViewPassRunning(false);
    Window_ResetViewPortsForTest();
    Camera_ResetManager();
}

}  // namespace
