// The sprite, surface and text drawing rows and the surface rows through the registry on a real device.
#include "Graphics/DrawingTestSupport.h"
#include "Harness/BuiltinRowCall.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/TraversalArea.h"

#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/TextLayout.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Base/LoadSave.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Opaque black matches none of the checker's texels, so a pixel that nothing was drawn on can't
// pass for one of a frame's.
constexpr uint32_t kBlack = 0xFF000000;
// The 4 x 2 page: frame 0 is its left 2 x 2 checker, frame 1 its right one (0xAABBGGRR).
constexpr uint32_t kTexels[8] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF,
                                 0xFFFF00FF, 0xFFFFFF00, 0xFF808080, 0xFF4080C0};
// The upper 32 bits of a surface reference value; Create checks them on each surface it makes, and
// the id comes from the same value.
constexpr uint32_t kSurfaceTag = 0x8000004;

RValue Num(double v)
{
    return RValue_MakeReal(v);
}

// Starts from an undefined value so that RValue_InitString writes into an initialised one.
RValue Text(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// Calls a row as a script would: with self, and as the current built-in (whose name messages carry).
RValue CallAs(CInstance* self, const char* name, std::vector<RValue> args)
{
    return Builtin_CallRow(name, std::move(args), self);
}

// A call whose result is not looked at.
void CallOnly(CInstance* self, const char* name, std::vector<RValue> args)
{
    // The result is still freed, since a row may hand back a value that owns memory.
    RValue result = CallAs(self, name, std::move(args));
    RValue_Free(&result);
}

// Calls a row without an instance and reduces its result to a number. An undefined result becomes
// -999.0, which the resize test relies on to tell a refused call from one that returned 1. The
// number is read before the value is freed.
double Call(const char* name, std::vector<RValue> args)
{
    RValue result = CallAs(nullptr, name, std::move(args));
    const double value = result.Kind() == KIND_UNDEFINED ? -999.0 : RValue_ToReal(&result);
    RValue_Free(&result);
    return value;
}

// Fixture for the drawing rows: it puts a two-frame checker sprite and a current room of the
// screen's size on top of the device that the base class sets up. Global draw state is set to
// fixed values first, so a test can compare exact pixels and vertex counts.
class DrawAssetBuiltinsTest : public GraphicsRowsTest {
protected:
    void SetUp() override
    {
        GraphicsRowsTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the steps below would run on a half-made device.
        if (HasFatalFailure()) {
            return;
        }
        // Alignment, filtering and alpha are global state. With interpolation off, a sprite drawn
        // at scale 1 puts its texels on screen unblended, which the pixel comparisons need.
        GR_Text_SetHAlign(0);
        GR_Text_SetVAlign(0);
        GR_Texture_SetInterpolation(false);
        GR_Draw_SetAlpha(1.0);
        ASSERT_TRUE(m_checker.Make("spr_checker", kTexels));
        m_sprite = m_checker.sprite;
        m_sprite->ComputeBoundingRadius();
        // The room has the screen's size, and the tiled test computes its expected quad count from
        // that.
        m_current.Enter(kWidth, kHeight);
    }
    // Undoes SetUp from the top down: the room is left before the sprite is released, and the
    // device's own TearDown comes last, after the frame is finished and the draw state reset.
    void TearDown() override
    {
        m_current.Leave();
        m_checker.Release();
        Sprite_Init();
        GR_D3D_FinishFrame(false);
        Function_FreeAll();
        GR_Draw_ResetStateForTest();
        DeviceTest::TearDown();
    }

    // The sprite reference value of the checker.
    RValue SpriteRef() const { return RValue_MakeRef(0x1000001, m_sprite->index); }

    // Makes and releases the sprite; m_sprite is only a borrowed pointer into it, usable between
    // SetUp and TearDown.
    TwoFrameSprite m_checker;
    CurrentTestRoom m_current;
    CSprite* m_sprite = nullptr;
};

// Draws at (10, 10) and reads the same pixel back, which shows the top-left texel of whichever
// frame was chosen. In the 4-wide page, kTexels[0] is that texel for frame 0 and kTexels[2] for
// frame 1.
TEST_F(DrawAssetBuiltinsTest, NegativeSubImagesTakeTheInstanceFrameOnlyFromAnInstance)
{
    auto* instance = new CInstance(0, 0, 900101, -1, false);
    instance->spriteIndex = m_sprite->index;
    instance->imageIndex = 0;
    struct Case {
        CInstance* self;
        double subimage;
        uint32_t topLeft;  // the frame's top-left texel
    };
    // -1 wraps to the last frame (1) when passed on; an instance draws its own frame (0) instead.
    const Case cases[] = {{instance, -1, kTexels[0]}, {nullptr, -1, kTexels[2]}, {instance, 1, kTexels[2]}};
    for (const Case& c : cases) {
        // Cleared for each case because the last two expect the same texel: a draw that did
        // nothing would otherwise pass on the pixel left by the case before.
        GR_Draw_Clear(kBlack);
        CallOnly(c.self, "draw_sprite", {SpriteRef(), Num(c.subimage), Num(10), Num(10)});
        EXPECT_EQ(ScreenPixel(10, 10), c.topLeft) << (c.self != nullptr ? "instance " : "no instance ") << c.subimage;
    }
    // Taken out of the id table before the delete, so that no entry is left pointing at freed
    // memory.
    InstanceIdTable_Remove(instance->id);
    delete instance;
}

// Overwrites only the kind field of the checker and leaves its bitmap data alone, so the outcome
// depends on each row's own test of the kind. The second half passes references that name no live
// sprite.
TEST_F(DrawAssetBuiltinsTest, SpriteRowsRefuseTheKindsTheyCannotDrawAndBadReferences)
{
    ScriptErrorCapture errors;
    struct Case {
        uint32_t kind;
        const char* name;
        int argc;
        const char* message;  // null: drawn without a message
    };
    const Case cases[] = {
        {SPRITE_KIND_SWF, "draw_sprite_part", 8, "draw_sprite_part: not supported for vector sprites"},
        {SPRITE_KIND_SVG, "draw_sprite_part_ext", 12, "draw_sprite_part_ext: not supported for vector sprites"},
        {SPRITE_KIND_SKELETON, "draw_sprite_general", 16, "draw_sprite_general: not supported for skeleton based sprites"},
        {SPRITE_KIND_SVG, "draw_sprite_pos", 11, "draw_sprite_pos: not supported for vector sprites"},
        {SPRITE_KIND_SKELETON, "draw_sprite_stretched_ext", 8,
         "draw_sprite_stretched_ext: not supported for skeleton based sprites"},
        {SPRITE_KIND_SKELETON, "draw_sprite_tiled", 4, "draw_sprite_tiled: not supported for skeleton based sprites"},
        {SPRITE_KIND_SWF, "draw_sprite_stretched", 6, nullptr},
        {SPRITE_KIND_BITMAP, "draw_sprite_general", 16, nullptr},
    };
    for (const Case& c : cases) {
        errors.Clear();
        m_sprite->kind = c.kind;
        std::vector<RValue> args = {SpriteRef(), Num(0)};
        // Pads the call with ones to the row's full argument count: draw_sprite_tiled, with 4,
        // gets the reference, 0, 1 and 1. The values don't matter, only that no argument is
        // absent.
        while (static_cast<int>(args.size()) < c.argc) {
            args.push_back(Num(1));
        }
        CallOnly(nullptr, c.name, std::move(args));
        // The capture was cleared for this case, so an empty last error means that the row
        // reported nothing.
        EXPECT_EQ(errors.LastError(), c.message != nullptr ? c.message : "") << c.name;
    }
    // The kind is put back before the sprite is used or released again, since its data is still
    // that of a bitmap.
    m_sprite->kind = SPRITE_KIND_BITMAP;

    // A deleted sprite and an index past the slots are refused by the reader, with the slot count.
    const int32_t gone = Sprite_AddNew("spr_gone");
    ASSERT_TRUE(Sprite_Delete(gone));
    for (int32_t index : {gone, gone + 5}) {
        errors.Clear();
        CallOnly(nullptr, "draw_sprite", {RValue_MakeRef(0x1000001, index), Num(0), Num(0), Num(0)});
        // Guards the front() below, which is undefined on an empty list. The first message is
        // compared because it is the reader's own, whatever may follow it.
        ASSERT_FALSE(errors.Errors().empty());
        EXPECT_EQ(errors.Errors().front(), "draw_sprite argument 1 invalid reference to (sprite) - requested " +
                                          std::to_string(index) + " max is " + std::to_string(Sprite_SlotCount()));
    }
}

// Runs the tiled rows first with no current room and then with the fixture's, and checks the
// vertices written instead of pixels.
TEST_F(DrawAssetBuiltinsTest, TiledRowsDoNothingWithoutARoomAndPosDrawsOpaqueWhite)
{
    ScriptErrorCapture errors;
    // The global is replaced directly, while m_current keeps the room so that it can be put back
    // below.
    Run_CurrentRoom = nullptr;
    // Nothing after the check is read: neither the missing sprite nor the missing surface is reported.
    const WrittenVertices none = Drawing_Capture([&] {
        CallOnly(nullptr, "draw_sprite_tiled", {Num(9999), Num(0), Num(0), Num(0)});
        CallOnly(nullptr, "draw_surface_tiled_ext", {Num(9999), Num(0), Num(0), Num(1), Num(1), Num(0), Num(1)});
    });
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(errors.Errors().empty());

    Run_CurrentRoom = m_current.room;
    // The frame repeats over the whole room: one quad per 2 x 2 tile.
    const WrittenVertices tiled =
        Drawing_Capture([&] { CallOnly(nullptr, "draw_sprite_tiled", {SpriteRef(), Num(0), Num(0), Num(0)}); });
    // Six vertices make the two triangles of a quad, so an 8 x 4 room would need 4 * 2 * 6 = 48.
    // It is a lower bound because tiles that hang over the room's edges may add more.
    EXPECT_GE(tiled.total, (kWidth / 2) * (kHeight / 2) * 6);

    // The four corners go round an 8 x 8 square in the order (0,0), (8,0), (8,8), (0,8), and the
    // last argument is the alpha.
    const WrittenVertices pos = Drawing_Capture([&] {
        CallOnly(nullptr, "draw_sprite_pos",
                          {SpriteRef(), Num(0), Num(0), Num(0), Num(8), Num(0), Num(8), Num(8), Num(0), Num(8), Num(0.5)});
    });
    ASSERT_FALSE(pos.textured.empty());
    // 0.5 * 255 is 127.5, cut to 127, or 0x7F in the top byte. The row takes no colour argument,
    // so the other three bytes stay white.
    EXPECT_EQ(pos.textured[0].colour, 0x7FFFFFFFu) << "white, the alpha argument's byte";
}

// Checks that g_CurrentSkeletonInstance is back at its earlier value after a normal call and after
// one left by an exception.
TEST_F(DrawAssetBuiltinsTest, DrawSpriteExtSetsTheSkeletonInstanceAndRestoresItAlsoWhenItRaises)
{
    auto* instance = new CInstance(0, 0, 900102, -1, false);
    instance->spriteIndex = m_sprite->index;
    // A marker address that is only compared, never followed. It differs from null, so a row that
    // merely cleared the global would fail the test.
    auto* before = reinterpret_cast<CInstance*>(0x1234);
    g_CurrentSkeletonInstance = before;
    CallOnly(instance, "draw_sprite_ext",
                          {SpriteRef(), Num(0), Num(5), Num(5), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)});
    EXPECT_EQ(g_CurrentSkeletonInstance, before);
    {
        // In this mode a script error is thrown as a C++ exception, so the row is left midway and
        // only a destructor can restore the global.
        ScriptErrorCapture throwing(ScriptErrorCapture::kThrow);
        // The colour argument is read after the scope is set: its type error unwinds through it.
        EXPECT_THROW(
            {
                CallOnly(instance, "draw_sprite_ext",
                                       {SpriteRef(), Num(0), Num(5), Num(5), Num(1), Num(1), Num(0), RValue_MakeUndefined(),
                                        Num(1)});
            },
            ScriptErrorThrown);
    }
    EXPECT_EQ(g_CurrentSkeletonInstance, before);
    // The marker must not outlive the test, since later code could follow it as a real instance.
    g_CurrentSkeletonInstance = nullptr;
    InstanceIdTable_Remove(instance->id);
    delete instance;
}

// Compares drawn glyphs and measured sizes. The expected sizes are built from the font's own line
// height and unwrapped width, so they don't depend on the glyph size.
TEST_F(DrawAssetBuiltinsTest, TextRowsTakeAnyValueAsTextAndMeasuringClampsItsInts)
{
    // A sprite font of the checker's two frames: one quad per character.
    Font_Init();
    // The map string gives the font four characters. Only 1 and 2 are drawn here; A and B serve
    // for measuring.
    const int32_t font = Font_AddSpriteExt(m_sprite->index, "12AB", true, 0);
    ASSERT_GE(font, 0);
    GR_Text_SetFont(font);
    const WrittenVertices number = Drawing_Capture([] { Call("draw_text", {Num(2), Num(2), Num(12)}); });
    const WrittenVertices text = Drawing_Capture([] { Call("draw_text", {Num(2), Num(2), Text("12")}); });
    EXPECT_EQ(number.total, 12) << "two characters of two triangles";
    EXPECT_EQ(number.total, text.total);
    // Equal lengths are required first, because the loop indexes both lists with one counter.
    ASSERT_EQ(number.textured.size(), text.textured.size());
    for (size_t k = 0; k < text.textured.size(); ++k) {
        // The u coordinate tells which frame a vertex samples, so equal values show that the
        // number 12 drew the same glyphs as the text, not just as many.
        EXPECT_EQ(number.textured[k].u, text.textured[k].u);
    }

    const int32_t line = GR_Text_GetHeight("A", -1, -1);
    ASSERT_GT(line, 0);
    EXPECT_EQ(Call("string_width", {Text("AB")}), GR_Text_GetWidth("AB", -1, 0.0f));
    EXPECT_EQ(Call("string_height", {Text("A\nB")}), 2 * line);
    // Each height is the line height plus the separation for every further line. 40.9 is cut to 40
    // and gives line + 40, while a single line ignores even a separation of 1e20. NaN counts as 0,
    // so two lines then measure as one.
    struct Case {
        const char* text;
        double sep, width;
        double height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"A", 1e20, -5, static_cast<double>(line)},
        {"A\nB", 40.9, -1, line + 40.0},       // truncated toward zero
        {"A\nB", -40.9, -1, 2.0 * line},      // a negative separation is the line height
        {"A\nB", 1e20, -1, 2147483647.0},      // clamped, and the sum kept within int32
        {"A\nB", nan, -1, static_cast<double>(line)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("string_height_ext", {Text(c.text), Num(c.sep), Num(c.width)}), c.height) << c.text << " " << c.sep;
    }
    // The width of -1e20 must stay negative once it is brought into int range; if it turned
    // positive, the text could wrap at the space and measure narrower.
    EXPECT_EQ(Call("string_width_ext", {Text("AB AB"), Num(1e20), Num(-1e20)}), GR_Text_GetWidth("AB AB", -1, 0.0f))
        << "a width below 0 does not wrap";
    // The font is deselected before the fonts are freed, so that the text state doesn't keep the
    // id of a font that is gone.
    GR_Text_SetFont(-1);
    Font_Free();
}

// Adds what the surface and image saving rows need: scratch bundle and save folders entered as the
// file area, and the test window in the shared block. Tests make surfaces with Create, colour them
// with Fill and check written images with ReadSaved.
class SurfaceBuiltinsTest : public DrawAssetBuiltinsTest {
protected:
    void SetUp() override
    {
        DrawAssetBuiltinsTest::SetUp();
        // The area that was active before is kept, because FileArea_Leave needs it to go back.
        m_previous = FileArea_Enter(m_bundle, m_save);
        SharedRunnerBlock_Get()->mainWindow = reinterpret_cast<uintptr_t>(m_window);
    }
    // Surfaces hold device resources, so they are freed before the base TearDown takes the device
    // away. The application surface is reset as well, since one test points it at an id of its
    // own.
    void TearDown() override
    {
        SharedRunnerBlock_Get()->mainWindow = 0;
        FileArea_Leave(m_previous);
        GR_Surface_FreeAll();
        GR_ApplicationSurface_Reset();
        DrawAssetBuiltinsTest::TearDown();
    }

    // Makes a surface through the script row and returns its plain number, which the other rows
    // accept in place of the reference. The default format 6 is the RGBA8 one, the format that
    // Fill and the save rows work with; 12 is a single 8-bit channel and 15 a float format.
    int32_t Create(int32_t w, int32_t h, int32_t format = 6)
    {
        RValue s = CallAs(nullptr, "surface_create", {Num(w), Num(h), Num(format)});
        EXPECT_EQ(s.Kind(), KIND_REF);
        EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(s.i64) >> 32), kSurfaceTag);
        return RValue_ToInt32(&s);
    }

    // Fills columns x0..x1 of an RGBA8 surface with a pixel word (0xAABBGGRR), uploading its pixels.
    void Fill(int32_t id, int32_t x0, int32_t x1, uint32_t pixel)
    {
        const int32_t w = GR_Surface_GetWidth(id);
        const int32_t h = GR_Surface_GetHeight(id);
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
        // The present pixels are read first so that columns outside x0..x1 keep their colour,
        // which lets a test fill the two halves in separate calls. The buffer belongs to the
        // caller and goes back through MemoryManager::Free.
        void* current = GR_Surface_ReadPixels(id);
        ASSERT_NE(current, nullptr);
        std::memcpy(pixels.data(), current, pixels.size() * 4);
        MemoryManager::Free(current);
        for (int32_t y = 0; y < h; ++y) {
            // x1 is exclusive: Fill(id, 0, 4, ...) and Fill(id, 4, 8, ...) cover an 8-wide surface
            // without overlap.
            for (int32_t x = x0; x < x1; ++x) {
                pixels[static_cast<size_t>(y) * w + x] = pixel;
            }
        }
        ASSERT_TRUE(GR_Surface_WritePixels(id, pixels.data()));
    }

    // Decodes a PNG from the save folder into four bytes per pixel. The result is empty when the
    // decoder gives no pixels, so callers check the sizes or the emptiness before they index it.
    std::vector<uint8_t> ReadSaved(const char* name, int32_t* width, int32_t* height)
    {
        const std::string file = ScratchFolder::ReadFile(m_save / name);
        uint8_t* pixels = ReadPNG_FromMemory(reinterpret_cast<const uint8_t*>(file.data()),
                                             static_cast<uint32_t>(file.size()), width, height, false);
        std::vector<uint8_t> out;
        if (pixels != nullptr) {
            out.assign(pixels, pixels + static_cast<size_t>(*width) * *height * 4);
            PNG_FreePixels(pixels);
        }
        return out;
    }

    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previous;
};

// Follows a surface from refused sizes and formats through creation, use as a target and freeing,
// and checks the messages and the debugger events on the way.
TEST_F(SurfaceBuiltinsTest, CreationChecksSizesAndFormatsAndFreeingRefusesATarget)
{
    ScriptErrorCapture errors;
    struct Case {
        double w, h, format;
        const char* message;
    };
    const Case refused[] = {
        {0, 10, 6, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {10, -1, 6, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {10, 10, 7, "Surface can't be created with format 7\n"},
    };
    for (const Case& c : refused) {
        errors.Clear();
        CallOnly(nullptr, "surface_create", {Num(c.w), Num(c.h), Num(c.format)});
        EXPECT_EQ(errors.LastError(), c.message) << c.w << " " << c.h << " " << c.format;
    }
    // Cleared once for the whole stretch below, so the later check for no errors covers all three
    // formats and the lenient existence calls.
    errors.Clear();
    for (int32_t format : {6, 12, 15}) {
        const int32_t id = Create(8, 4, format);
        ASSERT_GE(id, 0) << format;
        EXPECT_EQ(Call("surface_get_format", {Num(id)}), format);
        EXPECT_EQ(Call("surface_get_width", {Num(id)}), 8);
        EXPECT_EQ(Call("surface_exists", {Num(id)}), 1);
    }
    // Lenient existence: undefined and a sprite reference are simply not surfaces.
    EXPECT_EQ(Call("surface_exists", {RValue_MakeUndefined()}), 0);
    EXPECT_EQ(Call("surface_exists", {SpriteRef()}), 0);
    EXPECT_TRUE(errors.Errors().empty());

    // The surface events, queued as while a debugger link exists.
    const ScopedHook<bool> queue(&Debug_SetEventQueueOpen, true);
    // Drops events queued earlier, so the first one taken belongs to the surface created next.
    Debug_ClearEvents();
    const int32_t target = Create(4, 4);
    int32_t category = 0;
    char event[128] = {};
    ASSERT_TRUE(Debug_TakeEvent(&category, event, sizeof event));
    EXPECT_EQ(category, 4);
    EXPECT_EQ(std::string(event), "Create 4x4 surface (id " + std::to_string(target) + ")");
    // While the surface is on the target stack, freeing it must fail with a message and leave it
    // alive; the same call succeeds once the target is reset.
    EXPECT_EQ(Call("surface_set_target", {Num(target)}), 1);
    Call("surface_free", {Num(target)});
    EXPECT_EQ(errors.LastError(), "Surface in use via surface_set_target(). It can not be freed until it has been "
                                  "removed from the surface stack.");
    EXPECT_EQ(Call("surface_reset_target", {}), 1);
    errors.Clear();
    // Freeing undefined or -1 is silently accepted, unlike freeing a surface in use.
    Call("surface_free", {RValue_MakeUndefined()});
    Call("surface_free", {Num(-1)});
    // Cleared again so that the event taken below can only come from the free that follows.
    Debug_ClearEvents();
    Call("surface_free", {Num(target)});
    EXPECT_TRUE(errors.Errors().empty());
    EXPECT_EQ(Call("surface_exists", {Num(target)}), 0);
    ASSERT_TRUE(Debug_TakeEvent(&category, event, sizeof event));
    EXPECT_EQ(std::string(event), "Free surface (id " + std::to_string(target) + ")");

    EXPECT_EQ(Call("surface_get_depth_disable", {}), 0);
    Call("surface_depth_disable", {Num(1)});
    EXPECT_EQ(Call("surface_get_depth_disable", {}), 1);
    // The flag is global, so it is switched back for the tests that run later.
    Call("surface_depth_disable", {Num(0)});
    EXPECT_EQ(Call("surface_get_target_ext", {Num(4)}), -1);
    EXPECT_EQ(Call("surface_get_target_ext", {Num(-1)}), -1);
}

// An ordinary surface is resized at once, while the application surface only has its wanted size
// stored until someone takes it.
TEST_F(SurfaceBuiltinsTest, ResizeBoundsTheSidesAndTheApplicationSurfaceOnlyRecordsTheRequest)
{
    ScriptErrorCapture errors;
    const int32_t id = Create(4, 4);
    // No surface is made under this id, so the resize below can return 1 only if the row treats it
    // as the application surface before testing that it exists.
    GR_ApplicationSurface_SetId(id + 100);
    EXPECT_EQ(Call("surface_resize", {Num(id + 100), Num(8192), Num(8192)}), 1);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(GR_ApplicationSurface_TakeRequestedSize(&w, &h));
    EXPECT_EQ(w, 8192);
    EXPECT_EQ(h, 8192);
    EXPECT_FALSE(GR_ApplicationSurface_TakeRequestedSize(&w, &h)) << "taken once";
    EXPECT_TRUE(errors.Errors().empty());

    // 8193 is one above the largest allowed side, as 8192 was accepted above, and 0 is one below
    // the smallest. The -999.0 stands for an undefined result.
    for (double side : {8193.0, 0.0}) {
        errors.Clear();
        EXPECT_EQ(Call("surface_resize", {Num(id), Num(side), Num(4)}), -999.0);
        EXPECT_EQ(errors.LastError(), "Invalid surface dimensions");
    }
    errors.Clear();
    EXPECT_EQ(Call("surface_resize", {Num(id), Num(6), Num(3)}), 1);
    EXPECT_EQ(Call("surface_get_height", {Num(id)}), 3);
    EXPECT_EQ(Call("surface_resize", {Num(id + 1), Num(6), Num(3)}), -999.0);
    EXPECT_EQ(errors.LastError(), "Surface does not exist");
}

TEST_F(SurfaceBuiltinsTest, GetPixelReadsEachFormat)
{
    ScriptErrorCapture errors;
    const int32_t rgba = Create(4, 4);
    // The word holds alpha 0x80, blue 0x33, green 0x66 and red 0x99. The plain row drops the alpha
    // byte and gives 0x336699, while the _ext row returns the whole word.
    Fill(rgba, 0, 4, 0x80336699);
    EXPECT_EQ(static_cast<uint32_t>(Call("surface_getpixel", {Num(rgba), Num(1), Num(1)})), 0x336699u);
    EXPECT_EQ(static_cast<uint32_t>(Call("surface_getpixel_ext", {Num(rgba), Num(1), Num(1)})), 0x80336699u);
    EXPECT_EQ(Call("surface_getpixel", {Num(rgba), Num(40), Num(1)}), 0) << "outside the surface";

    const int32_t floats = Create(4, 4, 15);
    // Fill handles four bytes per pixel only, so the float surface is coloured by clearing it as
    // the render target.
    GR_Surface_SetTarget(0, floats, -1);
    GR_Draw_ClearAlpha(0x0000FF, 0.5);
    GR_Surface_ResetTarget();
    RValue full = CallAs(nullptr, "surface_getpixel_ext", {Num(floats), Num(0), Num(0)});
    // The length must hold before elements 0 and 3 are read. Red comes first: 0x0000FF has its red
    // byte at 255, which reads back as 1.0.
    ASSERT_EQ(RValue_ArrayLength(&full), 4);
    EXPECT_EQ(RValue_ToReal(&full.arr->elements[0]), 1.0);
    // The tolerance leaves room for alpha being stored as a byte on the way, as 127 / 255 is about
    // 0.498.
    EXPECT_NEAR(RValue_ToReal(&full.arr->elements[3]), 0.5, 0.01);
    RValue cut = CallAs(nullptr, "surface_getpixel", {Num(floats), Num(0), Num(0)});
    EXPECT_EQ(RValue_ArrayLength(&cut), 3);
    RValue_Free(&full);
    RValue_Free(&cut);
    EXPECT_TRUE(errors.Errors().empty());

    Call("surface_getpixel", {Num(9999), Num(0), Num(0)});
    EXPECT_EQ(errors.LastError(), "Trying to use non-existing surface.");
}

// Covers a copy within one surface, one that runs over the right edge, and drawing from a freed
// surface. Direct3D 11 can't sample a texture while it is bound as the render target, so a copy
// onto itself can't simply draw from source to target.
TEST_F(SurfaceBuiltinsTest, CopiesPlaceTheSourceOneToOneAlsoOntoItself)
{
    const int32_t id = Create(8, 4);
    Fill(id, 0, 4, 0xFF0000FF);
    Fill(id, 4, 8, 0xFF00FF00);
    // The right half copied over the left half of the same surface.
    Call("surface_copy_part", {Num(id), Num(0), Num(0), Num(id), Num(4), Num(0), Num(4), Num(4)});
    // Columns 0 and 3 are the edges of the overwritten half, 4 and 7 those of the source half. All
    // four must be green: red would mean a copy that fell short, another colour a damaged source.
    for (int x : {0, 3, 4, 7}) {
        EXPECT_EQ(static_cast<uint32_t>(Call("surface_getpixel", {Num(id), Num(x), Num(2)})), 0x00FF00u) << x;
    }
    const int32_t other = Create(8, 4);
    Fill(other, 0, 8, 0xFFFF0000);
    // Placed at x = 6 in an 8-wide surface, the source reaches only columns 6 and 7, so column 5
    // stays green and 6 turns blue.
    Call("surface_copy", {Num(id), Num(6), Num(0), Num(other)});
    EXPECT_EQ(static_cast<uint32_t>(Call("surface_getpixel", {Num(id), Num(5), Num(0)})), 0x00FF00u);
    EXPECT_EQ(static_cast<uint32_t>(Call("surface_getpixel", {Num(id), Num(6), Num(0)})), 0xFF0000u);
    EXPECT_EQ(GR_Surface_StackCount(), 0) << "the target is reset";

    ScriptErrorCapture errors;
    Call("draw_surface_part", {Num(id), Num(0), Num(0), Num(0), Num(4), Num(0), Num(0)});
    EXPECT_TRUE(errors.Errors().empty()) << "an empty part is no error";
    // Freed here so that its id names no surface in the calls below.
    Call("surface_free", {Num(other)});
    struct Row {
        const char* name;
        size_t argc;
    };
    // Tested first, or by the back end for the part variant: one message either way.
    for (const Row& row : {Row{"draw_surface", 3}, Row{"draw_surface_part", 7}}) {
        errors.Clear();
        std::vector<RValue> args = {Num(other)};
        while (args.size() < row.argc) {
            args.push_back(Num(1));
        }
        Call(row.name, std::move(args));
        // The whole list is compared, so a message reported twice, once by the row and once by the
        // back end, would fail.
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Trying to use non-existing surface."}) << row.name;
    }
}

TEST_F(SurfaceBuiltinsTest, SavesWriteRgbaPngsAndRefuseOtherFormatsAndBadRectangles)
{
    ScriptErrorCapture errors;
    const int32_t id = Create(6, 4);
    // In memory the word lies as bytes 10 20 30 40, so red 0x10 is byte 0 of the saved pixel and
    // alpha 0x40 is byte 3.
    Fill(id, 0, 6, 0x40302010);
    Call("surface_save", {Num(id), Text("whole.png")});
    int32_t w = 0;
    int32_t h = 0;
    std::vector<uint8_t> pixels = ReadSaved("whole.png", &w, &h);
    // Fatal on purpose: if decoding failed, pixels would be empty and the indexing below out of
    // bounds.
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 4);
    EXPECT_EQ(pixels[0], 0x10);
    EXPECT_EQ(pixels[3], 0x40) << "alpha as stored";

    Call("surface_save_part", {Num(id), Text("part.png"), Num(1), Num(1), Num(3), Num(2)});
    pixels = ReadSaved("part.png", &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_TRUE(errors.Errors().empty());

    Call("surface_save_part", {Num(id), Text("empty.png"), Num(0), Num(0), Num(0), Num(2)});
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "empty.png")) << "no side below 1";
    // With the largest int32 as width, the request has to be turned down by a check on the side,
    // as no image of that size could be built.
    Call("surface_save_part", {Num(id), Text("huge.png"), Num(0), Num(0), Num(2147483647), Num(2)});
    EXPECT_NE(errors.LastError().find("larger than the largest texture side"), std::string::npos);
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "huge.png"));

    const int32_t r8 = Create(4, 4, 12);
    Call("surface_save", {Num(r8), Text("r8.png")});
    EXPECT_EQ(errors.LastError(), "F_SurfaceSave: surface format is surface_r8unorm but must be surface_rgba8unorm");
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "r8.png"));

    // A folder where the file should go: the failed write is reported, not taken for success.
    errors.Clear();
    // A directory that already has the target's name makes opening the file for writing fail,
    // whatever the image holds.
    ASSERT_TRUE(CreateDirectoryA((m_save / "taken.png").c_str(), nullptr));
    Call("surface_save", {Num(id), Text("taken.png")});
    EXPECT_NE(errors.LastError().find("could not write"), std::string::npos);
}

// Image saves driven with every way out of the save area, with the save folder missing and present.
TEST_F(SurfaceBuiltinsTest, ImageSavesStayInTheSaveArea)
{
    ScriptErrorCapture errors;
    ConsoleCapture console(&ErrorConsole);
    const int32_t id = Create(4, 4);
    Fill(id, 0, 4, 0xFF204080);
    // Pairs each saving row with a call that differs only in the file name, so that both loops
    // drive all four rows the same way.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> saves = {
        {"surface_save", [&](const std::string& name) { Call("surface_save", {Num(id), Text(name.c_str())}); }},
        {"surface_save_part",
         [&](const std::string& name) {
             Call("surface_save_part", {Num(id), Text(name.c_str()), Num(0), Num(0), Num(2), Num(2)});
         }},
        {"screen_save", [](const std::string& name) { Call("screen_save", {Text(name.c_str())}); }},
        {"screen_save_part",
         [](const std::string& name) { Call("screen_save_part", {Text(name.c_str()), Num(0), Num(0), Num(4), Num(4)}); }},
    };
    for (const auto& [entry, save] : saves) {
        const std::string plain = std::string(entry) + ".png";
        save(plain);
        EXPECT_TRUE(ScratchFolder::Exists(m_save / plain)) << entry << " writes a plain name";
    }
    // The file layer is reset when a probe's areas go: the plain names were written before.
    for (const auto& [entry, save] : saves) {
        // The callback saves under the name the probe gives it and reports ProbeResult::Nothing
        // whatever the row did.
        TraversalProbe_Run({entry, ".png", "", false, [&save](TraversalArea&, const std::string& name) {
                                save(name);
                                return ProbeResult::Nothing;
                            }});
    }
}

TEST_F(SurfaceBuiltinsTest, ScreenSavePartFoldsANegativeCornerAndSavesOpaquePixels)
{
    // Cleared with an alpha of 0.25, so a saved alpha of 255 can't have been copied from the
    // screen.
    GR_Draw_ClearAlpha(0x00FF00, 0.25);
    // The rectangle runs from x = -10 to 20. The part left of the screen is cut off, leaving 0 to
    // 20, so the image is 20 wide and not 30.
    Call("screen_save_part", {Text("shot.png"), Num(-10), Num(0), Num(30), Num(5)});
    int32_t w = 0;
    int32_t h = 0;
    const std::vector<uint8_t> pixels = ReadSaved("shot.png", &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 5);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[1], 0xFF);
    EXPECT_EQ(pixels[3], 0xFF) << "alpha forced to 255";

    // From -40 a width of 30 ends at -10, still left of the screen, so nothing remains to save and
    // no file may appear.
    Call("screen_save_part", {Text("none.png"), Num(-40), Num(0), Num(30), Num(5)});
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "none.png"));
    Call("screen_save", {Text("screen.png")});
    ReadSaved("screen.png", &w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
}

}  // namespace
