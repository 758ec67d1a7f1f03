// Script-made debug views drawn on the device: every kind in one view, a button's callback in the asynchronous pass, a check box clicked, and a section's values through Copy, the real clipboard and Paste.
#include "Overlay/OverlayTestSupport.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Win32/Clipboard.h"
#include "Files/IO/WindowInput.h"
#include "Files/Run/RunAsync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <string>

namespace {

// Creates debug views and their controls over variables of a script struct, draws them as overlay
// frames and feeds them mouse, key and character input. The fixture keeps those variables in one
// struct; controls reach them through references, and tests read them back after the frames.
// Layout positions come from the library's own window data, so a view is drawn before a test looks
// for its widgets. Button callbacks run outside drawing and are counted in g_pressed. The last
// test reads the screen back and counts coloured pixels to see which part of a sprite was drawn.
int g_pressed = 0;

// Leaves its result alone and counts the call, which is how a test tells a queued callback from
// one that has run.
BUILTIN_FUNCTION(ViewPressed)
{
    ++g_pressed;
}

// Owns two script structs for each test: one stands in as the global object, the other holds the
// variables the controls refer to. Tests change input state through Click and the hover helpers,
// which also draw the frames.
class DebugViewDrawTest : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        IO_ResetForTest();
        IO_Init();
        IO_Update();
        int32_t found = -1;
        // The function table can outlive one test, so the name is looked up first and added when
        // it is missing.
        if (!Function_Find("zzview_pressed", &found)) {
            Function_Add("zzview_pressed", &ViewPressed, 1);
        }
        DbgRef_ResetForTest();
        // The earlier global object is kept so that TearDown can put it back; in between,
        // g_pGlobalObject points into m_global.
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = Struct_Create(&m_global);
        m_data = Struct_Create(&m_dataValue);
        // The counter is shared by the whole file, so a count left by an earlier test would spoil
        // the exact comparisons with 0 and 1.
        g_pressed = 0;
        Show(0);
    }
    void TearDown() override
    {
        // Queued callbacks, views and references go before the structs are freed, because the
        // references name m_data as their owner.
        Async_ClearQueuedCallbacks();
        DebugViews_ResetForTest();
        DbgRef_ResetForTest();
        RValue_Free(&m_dataValue);
        // Restored before m_global is freed, so the global pointer does not point at a released
        // struct.
        g_pGlobalObject = m_savedGlobal;
        RValue_Free(&m_global);
        IO_ResetForTest();
        OverlayTest::TearDown();
    }

    // Stores the value first, then makes a reference to the variable by its id, without an array
    // index. Ref("flag", 1) leaves m_data.flag at 1 and returns the handle that a control takes.
    int32_t Ref(const char* name, double value)
    {
        m_data->AddReal(name, value);
        return DbgRef_Create(name, m_data, Code_Variable_FindOrAdd(nullptr, name), DBGREF_NO_INDEX);
    }
    // Looks the variable up again on each call, so it sees what a control wrote in the last frame.
    // The variable must already exist, as it does after Ref.
    double Value(const char* name) { return RValue_ToReal(m_data->FindVar(Code_Variable_FindOrAdd(nullptr, name))); }

    // The sections' child region of the only view.
    static ImGuiWindow* Sections()
    {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            // The library builds a child window's name from its parent's name and an id, so a
            // substring is matched. WasActive skips windows the library still remembers but did
            // not draw in the frame before.
            if (std::strstr(window->Name, "##Sections") != nullptr && window->WasActive) {
                return window;
            }
        }
        return nullptr;
    }
    // Moves, presses and releases in three separate frames, with IO_Update ahead of each so the
    // frame sees the new input. A slider takes its value while the button is held, while a button
    // or check box acts on the release over it.
    void Click(float x, float y)
    {
        IO_SetWindowMousePosition(static_cast<int>(x), static_cast<int>(y));
        IO_Update();
        Frame();
        IO_OnMouseButtonDown(1, static_cast<int>(x), static_cast<int>(y));
        IO_Update();
        Frame();
        IO_OnMouseButtonUp(1, static_cast<int>(x), static_cast<int>(y));
        IO_Update();
        Frame();
    }
    // Moves the mouse along the row at y from x until a widget is under it; false when none is.
    bool HoverAlong(float y, float from, float to)
    {
        for (float x = from; x < to; x += 3.0f) {
            IO_SetWindowMousePosition(static_cast<int>(x), static_cast<int>(y));
            IO_Update();
            Frame();
            // The library fills this field from the hovered id when a new frame begins, so the hit
            // can belong to the probe 3 pixels earlier.
            if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame != 0) {
                // Written on success alone: after a false return m_hoverX still holds the previous
                // search's value, so callers check the result before clicking there.
                m_hoverX = x;
                return true;
            }
        }
        return false;
    }
    // From a point over a widget, the last x along the row where the same widget is under the mouse.
    float HoverEnd(float y, float from, float to)
    {
        ImGuiID widget = 0;
        float last = from;
        for (float x = from; x < to; x += 3.0f) {
            IO_SetWindowMousePosition(static_cast<int>(x), static_cast<int>(y));
            IO_Update();
            Frame();
            const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredIdPreviousFrame;
            // The first id found becomes the reference. With ids 7, 7, 7, 0 at x = 100, 103, 106,
            // 109 the loop stops at 109 and returns 106.
            if (widget == 0) {
                widget = hovered;
            } else if (hovered != widget) {
                break;
            }
            last = x;
        }
        return last;
    }
    // The top of the first row under the section's header.
    static float FirstRow(const ImGuiWindow& sections)
    {
        // The header takes one frame height plus the spacing between items: content starting at y
        // = 50, a frame of 19 and a spacing of 4 put the first row at 73.
        return sections.DC.CursorStartPos.y + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
    }

    KVObjectBase* m_savedGlobal = nullptr;
    RValue m_global = RValue_MakeUndefined();
    // Owns the struct that m_data points to; m_data must not be used once TearDown has freed this
    // value.
    RValue m_dataValue = RValue_MakeUndefined();
    KVObjectBase* m_data = nullptr;
    float m_hoverX = 0.0f;
};

TEST_F(DebugViewDrawTest, EveryKindDrawsWithOddValuesAndTheViewFollowsItsFlags)
{
    DBGView* view = DbgView_Create("Everything", true, 0, 0, kWidth, kHeight);
    DbgSection_Create("Values", true);
    ASSERT_NE(DbgButton_Create("press", Ref("callback", Function_FindBuiltin("zzview_pressed")), 150, 25), nullptr);
    ASSERT_NE(DbgCheckBox_Create(nullptr, Ref("flag", 1)), nullptr);
    // 1e300 is far outside any 32-bit colour; the control has to draw it and leave the variable as
    // it was, which is checked after the frames.
    ASSERT_NE(DbgColour_Create(nullptr, Ref("colour", 1e300)), nullptr);
    ASSERT_NE(DbgDropDown_Create(nullptr, Ref("choice", 7), "a:5,b,c"), nullptr);
    ASSERT_NE(DbgSameLine_Create(), nullptr);
    // The built-ins' default ranges: beyond what the library's sliders take unless clamped.
    ASSERT_NE(DbgSlider_Create(nullptr, Ref("real", 3), 2.2250738585072014e-308, 1.7976931348623157e308, -1), nullptr);
    ASSERT_NE(DbgSlider_Create(nullptr, Ref("stepless", 3), 0, 1, 0), nullptr);
    // The upper bound lies below the lower one, so the range is inverted.
    ASSERT_NE(DbgSliderInt_Create(nullptr, Ref("whole", 3), 0, INT32_MIN, -1), nullptr);
    ASSERT_NE(DbgSprite_Create(nullptr, Ref("sprite", 0), Ref("frame", -1), -1, -1), nullptr);
    ASSERT_NE(DbgText_Create("plain", -1), nullptr);
    ASSERT_NE(DbgTextInput_Create(nullptr, Ref("typed", 1), "i"), nullptr);
    ASSERT_NE(DbgTextSeparator_Create("centred", -1, 1), nullptr);
    // No value is ever stored under "gone": the call registers the name and the struct stays
    // without that variable, so the watch refers to something missing.
    ASSERT_NE(DbgWatch_Create(nullptr, DbgRef_Create("gone", m_data, Code_Variable_FindOrAdd(nullptr, "gone"),
                                                     DBGREF_NO_INDEX)),
              nullptr);
    // SetUp showed the overlay with no flags, so creating the view has to switch this one on.
    EXPECT_EQ(g_DebugOverlayState.flags & DEBUG_OVERLAY_VIEWS_SHOWN, DEBUG_OVERLAY_VIEWS_SHOWN);
    Frame();
    Frame();
    char title[64];
    // The library hashes the whole string, including the part after ## that it does not display,
    // so the title must match exactly, with the view's address in it.
    std::snprintf(title, sizeof title, "Everything##%p", static_cast<void*>(view));
    ImGuiWindow* window = ImGui::FindWindowByName(title);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->WasActive);
    EXPECT_EQ(Value("colour"), 1e300) << "drawing writes nothing";

    // Collapsed from the script, then by the library.
    view->collapsed = true;
    Frame();
    EXPECT_TRUE(window->Collapsed);
    view->collapsed = false;
    Frame();
    EXPECT_FALSE(window->Collapsed);
    // The next Begin of this window consumes the request. The new state must then travel back into
    // view->collapsed, the opposite direction to the two changes above.
    window->WantCollapseToggle = true;  // as a double click on the title bar does
    Frame();
    EXPECT_TRUE(view->collapsed);
    EXPECT_TRUE(window->Collapsed);

    view->visible = false;
    Frame();
    // Active is cleared when a frame begins and set by Begin. WasActive would still tell of the
    // frame before, when the view was visible. The library keeps the window object, so the pointer
    // stays readable.
    EXPECT_FALSE(window->Active);
}

TEST_F(DebugViewDrawTest, AButtonQueuesItsCallbackForTheAsynchronousPass)
{
    DbgView_Create("Buttons", true, 0, 0, kWidth, kHeight);
    DbgButton_Create("press", Ref("callback", Function_FindBuiltin("zzview_pressed")), 150, 25);
    // The first frame creates the child window; after the second its WasActive is set, which
    // Sections requires.
    Frame();
    Frame();
    ImGuiWindow* sections = Sections();
    ASSERT_NE(sections, nullptr);
    // The button is 150 by 25 from the row's left edge, so 30 across and 12 down lands well inside
    // it.
    const float x = sections->DC.CursorStartPos.x + 30.0f;
    const float y = FirstRow(*sections) + 12.0f;
    Click(x, y);
    EXPECT_EQ(g_pressed, 0) << "not called while drawing";
    Run_RunQueuedCallbacks();
    EXPECT_EQ(g_pressed, 1);

    // Holding something that cannot be called, the button is disabled.
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "not a function");
    m_data->AddValue("callback", &text);
    RValue_Free(&text);
    // The reference names the variable, not the value it held at creation, so the button now finds
    // a string there. The count staying at 1 shows that this click queued nothing.
    Click(x, y);
    Run_RunQueuedCallbacks();
    EXPECT_EQ(g_pressed, 1);
}

TEST_F(DebugViewDrawTest, ACheckBoxWritesTheVariableAndAnUnreadableOneIsDisabled)
{
    DbgView_Create("Boxes", true, 0, 0, kWidth, kHeight);
    const int32_t flag = Ref("flag", 0);
    DbgCheckBox_Create("flag", flag);
    Frame();
    Frame();
    ImGuiWindow* sections = Sections();
    ASSERT_NE(sections, nullptr);
    // The label takes the left half and the widget the right: a region starting at x = 8 and 304
    // wide has its middle at 160.
    const float middle = sections->Pos.x + sections->Size.x * 0.5f;
    const float y = FirstRow(*sections) + ImGui::GetFrameHeight() * 0.5f;
    ASSERT_TRUE(HoverAlong(y, middle + 4.0f, sections->Pos.x + sections->Size.x)) << "a check box in the second column";
    Click(m_hoverX + 4.0f, y);
    EXPECT_EQ(Value("flag"), 1.0);
    // Ref stored the number 0, so the click changed the variable's kind as well as its value.
    EXPECT_EQ(m_data->FindVar(Code_Variable_FindOrAdd(nullptr, "flag"))->Kind(), KIND_BOOL);
    Click(m_hoverX + 4.0f, y);
    EXPECT_EQ(Value("flag"), 0.0);

    // The same box once its owner is gone: clicks change nothing.
    DbgRef_Get(flag)->owner->SetTarget(nullptr);
    Click(m_hoverX + 4.0f, y);
    EXPECT_EQ(Value("flag"), 0.0);
}

// A full-row control between two label-and-widget ones: one column for it, two again after it.
TEST_F(DebugViewDrawTest, ColumnsSwitchWhereTheFullRowFlagChanges)
{
    DbgView_Create("Columns", true, 0, 0, kWidth, kHeight);
    DbgCheckBox_Create("first", Ref("first", 0));
    DbgText_Create("a line across the whole row", -1);
    DbgCheckBox_Create("second", Ref("second", 0));
    Frame();
    Frame();
    ImGuiWindow* sections = Sections();
    ASSERT_NE(sections, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float frame = ImGui::GetFrameHeight();
    const float line = ImGui::GetTextLineHeight();
    const float rowOne = FirstRow(*sections);
    const float rowTwo = rowOne + frame + style.ItemSpacing.y;
    // The text row is one text line tall, not one frame: with a frame of 19, a line of 13 and a
    // spacing of 4, rows starting at 50 continue at 73 and 90.
    const float rowThree = rowTwo + line + style.ItemSpacing.y;
    const float middle = sections->Pos.x + sections->Size.x * 0.5f + 4.0f;
    const float right = sections->Pos.x + sections->Size.x - 8.0f;
    EXPECT_FALSE(HoverAlong(rowTwo + line * 0.5f, middle, right)) << "the text's row has no second column";
    ASSERT_TRUE(HoverAlong(rowThree + frame * 0.5f, middle, right)) << "the second box in the second column";
    Click(m_hoverX + 4.0f, rowThree + frame * 0.5f);
    EXPECT_EQ(Value("second"), 1.0);
    // The first box keeping its 0 shows that the click reached the third row and not another box.
    EXPECT_EQ(Value("first"), 0.0);
}

TEST_F(DebugViewDrawTest, CopyAndPasteGoThroughTheClipboard)
{
    DbgView_Create("Settings", true, 0, 0, kWidth, kHeight);
    DbgSlider_Create("speed", Ref("speed", 2.5), 0, 10, -1);
    Frame();
    Frame();
    ImGuiWindow* sections = Sections();
    ASSERT_NE(sections, nullptr);
    const float right = sections->ContentRegionRect.Max.x;
    const float header = sections->DC.CursorStartPos.y + 10.0f;
    // A known text goes in first, so finding "speed" afterwards means that Copy replaced it.
    ASSERT_TRUE(Clipboard_SetText("before"));
    // Both buttons are placed from the right edge. With right at 300 this clicks Copy at x = 208,
    // and the later clicks hit Paste at 270.
    Click(right - 122.0f + 30.0f, header);
    std::string text;
    ASSERT_TRUE(Clipboard_GetText(text));
    EXPECT_NE(text.find("\"speed\""), std::string::npos) << text;
    EXPECT_NE(text.find("2.5"), std::string::npos) << text;

    // The variable moves away from the copied 2.5, so its return can come only from Paste.
    m_data->AddReal("speed", 9);
    Click(right - 60.0f + 30.0f, header);
    EXPECT_EQ(Value("speed"), 2.5);
    // Text that is no JSON object leaves the values alone.
    ASSERT_TRUE(Clipboard_SetText("[2.5]"));
    // The paste above left 2.5, the very number inside the array, so the variable is set to 9
    // again to make a wrongly accepted paste visible.
    m_data->AddReal("speed", 9);
    Click(right - 60.0f + 30.0f, header);
    EXPECT_EQ(Value("speed"), 9);
}

TEST_F(DebugViewDrawTest, SteppedSlidersWriteWholeStepsAndAZeroStepSlidesFreely)
{
    DbgView_Create("Sliders", true, 0, 0, kWidth, kHeight);
    DbgSlider_Create("quarters", Ref("quarters", 0.5), 0, 1, 0.25);
    Frame();
    Frame();
    ImGuiWindow* sections = Sections();
    ASSERT_NE(sections, nullptr);
    const float y = FirstRow(*sections) + ImGui::GetFrameHeight() * 0.5f;
    const float middle = sections->Pos.x + sections->Size.x * 0.5f;
    const float right = sections->Pos.x + sections->Size.x;
    ASSERT_TRUE(HoverAlong(y, middle + 4.0f, right));
    const float left = m_hoverX;
    const float end = HoverEnd(y, left, right);
    // The clicks below are placed relative to both ends, so the slider must be wide enough to keep
    // them apart.
    ASSERT_GT(end, left + 20.0f);
    Click(end - 2.0f, y);
    EXPECT_EQ(Value("quarters"), 1.0);
    Click(left + 2.0f, y);
    EXPECT_EQ(Value("quarters"), 0.0);
    // 0.55 of the width is 2.2 steps of 0.25, nearest to 0.5. The library insets the grab from the
    // frame's ends, so the neighbouring step 0.75 is accepted too.
    Click(left + (end - left) * 0.55f, y);
    const double middleValue = Value("quarters");
    EXPECT_TRUE(middleValue == 0.5 || middleValue == 0.75) << middleValue;

    // A step of 0: a continuous slider (no division by it), any value between the ends.
    DbgControl_Delete(DebugViews_Current()->current->controls.front().get());
    DbgSlider_Create("free", Ref("free", 0.5), 0, 1, 0);
    Frame();
    Frame();
    Click(left + (end - left) * 0.3f, y);
    const double free = Value("free");
    EXPECT_GT(free, 0.1);
    EXPECT_LT(free, 0.5);
    // A quarter step times 4 is whole, as 0.25 gives 1; a free value near 0.3 gives about 1.2 and
    // differs from its floor.
    EXPECT_NE(free * 4, std::floor(free * 4)) << "not a quarter step: " << free;
}

TEST_F(DebugViewDrawTest, AnIntegerTextInputWritesA64BitIntegerOnEveryKeystroke)
{
    DbgView_Create("Inputs", true, 0, 0, kWidth, kHeight);
    DbgTextInput_Create("typed", Ref("typed", 0), "int");
    Frame();
    Frame();
    ImGuiWindow* sections = Sections();
    ASSERT_NE(sections, nullptr);
    const float y = FirstRow(*sections) + ImGui::GetFrameHeight() * 0.5f;
    const float middle = sections->Pos.x + sections->Size.x * 0.5f;
    ASSERT_TRUE(HoverAlong(y, middle + 4.0f, sections->Pos.x + sections->Size.x)) << "the input in the second column";
    Click(m_hoverX + 20.0f, y);
    constexpr int kEnd = 35;
    // End puts the cursor behind the existing "0", so the text grows to "01" and "012", read as 1
    // and 12. Typed in front of it, the digits would give 10 and 120.
    IO_OnKeyDown(kEnd, 0, false);
    IO_Update();
    Frame();
    IO_OnKeyUp(kEnd, 0);
    IO_Update();
    Frame();
    const uint32_t digits[] = {'1', '2'};
    std::vector<double> seen;
    for (uint32_t digit : digits) {
        DebugView_AddInputCharacter(digit);
        Frame();
        // Read after each character with no Enter in between, so the control has to write while
        // the text is still being edited.
        seen.push_back(Value("typed"));
        EXPECT_EQ(m_data->FindVar(Code_Variable_FindOrAdd(nullptr, "typed"))->Kind(), KIND_INT64);
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 12})) << "the text starts as the value's \"0\"";
}

// A page of three stripes (red, green, blue as 0xAABBGGRR) and a sprite of two frames over it:
// frame 0 the red and green stripes, frame 1 the blue one.
TEST_F(DebugViewDrawTest, SpritesShowTheirFrameBelowZeroAndButtonsTheirSubRectangle)
{
    constexpr int32_t kPageWidth = 64;
    constexpr int32_t kPageHeight = 32;
    constexpr uint32_t kRed = 0xFF0000FF;
    constexpr uint32_t kGreen = 0xFF00FF00;
    constexpr uint32_t kBlue = 0xFFFF0000;
    std::vector<uint32_t> pixels(static_cast<size_t>(kPageWidth * kPageHeight));
    for (int32_t y = 0; y < kPageHeight; ++y) {
        for (int32_t x = 0; x < kPageWidth; ++x) {
            // Columns 0 to 15 are red, 16 to 31 green and 32 to 63 blue; x = 20 fails the first
            // test, passes the second and is green.
            pixels[static_cast<size_t>(y * kPageWidth + x)] = x < 16 ? kRed : x < 32 ? kGreen : kBlue;
        }
    }
    Sprite_Init();
    const int32_t page = GR_Texture_Create(kPageWidth, kPageHeight, reinterpret_cast<const uint8_t*>(pixels.data()),
                                           static_cast<uint32_t>(pixels.size() * 4), kFormatRGBA8, 0);
    ASSERT_GE(page, 0);
    TPageEntry entries[2] = {TPageEntry{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(page)},
                             TPageEntry{32, 0, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(page)}};
    // The sprite is given pointers into these locals, so both arrays must stay in place while
    // frames are drawn.
    std::vector<TPageEntry*> frames = {&entries[0], &entries[1]};
    const int32_t sprite = Sprite_AddNew("spr_stripes");
    Sprite_Get(sprite)->tpes = frames.data();
    Sprite_Get(sprite)->frameCount = 2;

    DbgView_Create("Sprites", true, 0, 0, kWidth, kHeight);
    ASSERT_NE(DbgSprite_Create("shown", Ref("sprite", sprite), Ref("frame", -1), 32, 32), nullptr);
    // x below 0 counts as 0; 16 wide keeps the button inside the red stripe.
    ASSERT_NE(DbgSpriteButton_Create(Ref("callback", Function_FindBuiltin("zzview_pressed")), Ref("button", sprite),
                                     Ref("first", 0), 32, 32, -5, 0, 16, 0, 0xFF000000u, 0xFFFFFFFFu),
              nullptr);
    for (int k = 0; k < 3; ++k) {
        Frame();
    }
    const std::vector<uint32_t> screen = ScreenPixels();
    // Counts exact matches over the whole screen, so the test needs no knowledge of where the view
    // puts the controls.
    auto count = [&](uint32_t colour) { return std::count(screen.begin(), screen.end(), colour); };
    EXPECT_GT(count(kBlue), 100) << "frame -1 of 2 is frame 1";
    EXPECT_GT(count(kRed), 100) << "the button's sub-rectangle";
    // Green starts at page column 16, exactly where the rectangle from 0 with width 16 ends, so
    // drawing any wider would bring it in.
    EXPECT_EQ(count(kGreen), 0) << "nothing past the sub-rectangle's 16 pixels";

    // The sprite lets go of the local arrays before they leave scope, and before the sprite table
    // is set up anew.
    Sprite_Get(sprite)->tpes = nullptr;
    Sprite_Get(sprite)->frameCount = 0;
    Sprite_Init();
}

}  // namespace
