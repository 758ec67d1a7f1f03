// The overlay's input: the virtual-key table, keys and the mouse through the window's input handlers, the capture answers, the stick dead zone on a fake XInput pad, typed characters and the scale chosen in the menu.
#include "Overlay/OverlayTestSupport.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Overlay/ImGuiAdapter.h"
#include "Files/Debug/Overlay/OverlayInput.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadDInput.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/WindowInput.h"
#include "GamepadEvents.h"
#include "GamepadFakes.h"

#include <vector>

namespace {

// Checks the virtual-key table at the edges of its ranges, with the first code outside next to the
// last one inside: 57 is Key9 and 58 is None, 123 is F12 and 124 is None. The codes 16 and 17,
// Shift and Ctrl without a side, map to None, while 160 to 165 name the left and right keys. The
// values -1 and 255 show that codes at or beyond the ends also give None.
TEST(OverlayKeyTableTest, VirtualKeysMapToTheirNamedKeysAndEverythingElseToNone)
{
    const std::pair<int32_t, OverlayKey> rows[] = {
        {-1, OverlayKey::None},         {7, OverlayKey::None},           {8, OverlayKey::Backspace},
        {9, OverlayKey::Tab},           {10, OverlayKey::None},          {13, OverlayKey::Enter},
        {16, OverlayKey::None},         {17, OverlayKey::None},          {19, OverlayKey::Pause},
        {27, OverlayKey::Escape},       {32, OverlayKey::Space},         {33, OverlayKey::PageUp},
        {34, OverlayKey::PageDown},     {35, OverlayKey::End},           {36, OverlayKey::Home},
        {37, OverlayKey::LeftArrow},    {38, OverlayKey::UpArrow},       {39, OverlayKey::RightArrow},
        {40, OverlayKey::DownArrow},    {41, OverlayKey::None},          {44, OverlayKey::PrintScreen},
        {45, OverlayKey::Insert},       {46, OverlayKey::Delete},        {48, OverlayKey::Key0},
        {57, OverlayKey::Key9},         {58, OverlayKey::None},          {65, OverlayKey::A},
        {77, OverlayKey::M},            {90, OverlayKey::Z},             {91, OverlayKey::LeftSuper},
        {92, OverlayKey::RightSuper},   {93, OverlayKey::None},          {96, OverlayKey::Keypad0},
        {105, OverlayKey::Keypad9},     {106, OverlayKey::KeypadMultiply}, {107, OverlayKey::KeypadAdd},
        {108, OverlayKey::None},        {109, OverlayKey::KeypadSubtract}, {110, OverlayKey::KeypadDecimal},
        {111, OverlayKey::KeypadDivide}, {112, OverlayKey::F1},          {123, OverlayKey::F12},
        {124, OverlayKey::None},        {160, OverlayKey::LeftShift},    {161, OverlayKey::RightShift},
        {162, OverlayKey::LeftCtrl},    {163, OverlayKey::RightCtrl},    {164, OverlayKey::LeftAlt},
        {165, OverlayKey::RightAlt},    {166, OverlayKey::None},         {186, OverlayKey::Semicolon},
        {187, OverlayKey::Equal},       {188, OverlayKey::Comma},        {189, OverlayKey::Minus},
        {190, OverlayKey::Period},      {191, OverlayKey::Slash},        {192, OverlayKey::GraveAccent},
        {193, OverlayKey::None},        {219, OverlayKey::LeftBracket},  {220, OverlayKey::Backslash},
        {221, OverlayKey::RightBracket}, {222, OverlayKey::Apostrophe},  {223, OverlayKey::None},
        {255, OverlayKey::None},
    };
    for (const auto& [code, key] : rows) {
        EXPECT_EQ(DebugView_MapVirtualKey(code), key) << "virtual key " << code;
    }
}

// The edge belongs to the dead zone: 0.1 gives no direction and 0.11 does. Negative y is up and
// negative x is left, and the axes are judged separately, so (-1, -1) is left and up together.
TEST(OverlayStickTest, TheDeadZoneSwallowsSmallValuesAndEachSignIsOneDirection)
{
    struct Row {
        float x, y;
        bool left, right, up, down;
    };
    const Row rows[] = {
        {0.05f, 0.05f, false, false, false, false}, {0.0f, -0.5f, false, false, true, false},
        {0.1f, -0.1f, false, false, false, false},  {-0.5f, 0.5f, true, false, false, true},
        {0.11f, 0.0f, false, true, false, false},   {-1.0f, -1.0f, true, false, true, false},
    };
    for (const Row& row : rows) {
        const StickDirections d = DebugView_StickDirections(row.x, row.y);
        EXPECT_EQ(d.left, row.left) << row.x << ", " << row.y;
        EXPECT_EQ(d.right, row.right) << row.x << ", " << row.y;
        EXPECT_EQ(d.up, row.up) << row.x << ", " << row.y;
        EXPECT_EQ(d.down, row.down) << row.x << ", " << row.y;
    }
}

// Adds the window's input, and on request a fake pad, to the overlay fixture. The base SetUp runs
// first because the frame at the end of this one needs the window and device.
class OverlayInputTest : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        IO_ResetForTest();
        IO_Init();
        IO_Update();
        // Opens the overlay with no window chosen, so the menu bar is what the mouse can meet.
        Show(0);
        Frame();  // the library starts
    }
    void TearDown() override
    {
        // Only tests that called StartPad have pads to take down. The events left over are
        // drained, and both fakes are unhooked so that later tests do not get them.
        if (m_padsStarted) {
            Gamepad_Shutdown();
            TakeGamepadEvents();
            Gamepad_SetXInputLoader(nullptr);
            DInput_SetCreator(nullptr);
        }
        IO_ResetForTest();
        OverlayTest::TearDown();
    }
    // The window side's state reaches the game side at the input update, as in a frame.
    void InputFrame()
    {
        IO_Update();
        Frame();
    }
    // The order matters: the fakes are reset and hooked in before Gamepad_Init, so that the start
    // finds them, and the pad is plugged in before the first update looks for it. The events of
    // that update are thrown away.
    void StartPad()
    {
        FakeXInput_Reset();
        FakeDInput_Reset();
        Gamepad_SetXInputLoader(&FakeXInput_Loader);
        DInput_SetCreator(&FakeDInput_Create);
        g_FakeXInput[0].plugged = true;
        Gamepad_CreateDeviceSlots();
        Gamepad_Init();
        m_padsStarted = true;
        Gamepad_Update();
        TakeGamepadEvents();
    }
    // Slot 0's pad with its left stick's y axis and its gp_face1 button as the runner reads them.
    static void SetPad(float leftY, bool faceDown)
    {
        CGamepad* pad = Gamepad_Get(0);
        ASSERT_NE(pad, nullptr);
        // Everything not set below is zero, so each call describes the pad's whole state and
        // nothing is left held from the call before.
        std::vector<float> buttons(static_cast<size_t>(pad->GetButtonCount()), 0.0f);
        std::vector<float> axes(static_cast<size_t>(pad->GetAxisCount()), 0.0f);
        const int32_t axis = Gamepad_MapAxisCode(0, 32786);
        // A mapped code holds the raw index in its low 12 bits and a flag for a reversed axis. On
        // a reversed axis the raw value is stored negated: for a leftY of -0.5 the pad gets 0.5,
        // and GetAxisValue turns it back to -0.5.
        axes.at(static_cast<size_t>(axis & 0xFFF)) = (axis & GAMEPAD_AXIS_INVERTED) != 0 ? -leftY : leftY;
        buttons.at(static_cast<size_t>(Gamepad_MapButtonCode(0, 32769) & 0xFFF)) = faceDown ? 1.0f : 0.0f;
        pad->SetState(buttons.data(), axes.data());
        // Reads both values back through the mapping, so a wrong index or sign shows up here and
        // not as a puzzling overlay failure.
        ASSERT_FLOAT_EQ(pad->GetAxisValue(Gamepad_MapAxisCode(0, 32786)), leftY);
        ASSERT_EQ(pad->ButtonDown(Gamepad_MapButtonCode(0, 32769)), faceDown);
    }
    // Moves the mouse along a line until the menu or item of that label in the named window is
    // hovered; false when the line ends first. A menu bar's items sit in an id scope of their own.
    bool HoverItem(const char* window, const char* label, ImVec2 from, ImVec2 step, int steps, bool inMenuBar = false)
    {
        // Each pass first looks at what the previous pass's frame left hovered and only then moves
        // on, so on success the mouse is still over the item and Click can follow at once.
        for (int k = 0; k < steps; ++k) {
            // Looked up again on each pass, since a menu's window may not exist until it has been
            // drawn.
            const ImGuiWindow* found = ImGui::FindWindowByName(window);
            // ImGui makes an item's id by hashing its label with the enclosing scope's id as the
            // seed, so the same label in another window has another id. The bar's items need one
            // more hash, of "##menubar".
            const ImGuiID scope = found == nullptr ? 0 : inMenuBar ? ImHashStr("##menubar", 0, found->ID) : found->ID;
            if (found != nullptr && ImGui::GetCurrentContext()->HoveredId == ImHashStr(label, 0, scope)) {
                return true;
            }
            IO_SetWindowMousePosition(static_cast<int>(from.x + step.x * k), static_cast<int>(from.y + step.y * k));
            InputFrame();
        }
        return false;
    }
    // A press and a release where the mouse is.
    void Click()
    {
        IO_OnMouseButtonDown(1, IO_WindowMouseX(), IO_WindowMouseY());
        // The press gets a frame of its own, because ImGui finds clicks by comparing the button's
        // state from one frame to the next.
        InputFrame();
        IO_OnMouseButtonUp(1, IO_WindowMouseX(), IO_WindowMouseY());
        InputFrame();
    }
    bool m_padsStarted = false;
};

TEST_F(OverlayInputTest, HeldKeysAndModifiersReachTheLibraryAndLeaveWithTheirRelease)
{
    IO_OnKeyDown(9, 0, false);   // Tab
    // The table maps 17 to no key, so Ctrl is checked through the library's modifier flag and not
    // as a held key.
    IO_OnKeyDown(17, 4, false);  // Ctrl
    IO_OnKeyDown(77, 0, false);  // M
    InputFrame();
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_TRUE(ImGuiAdapter_KeyHeld(io, OverlayKey::Tab));
    EXPECT_TRUE(ImGuiAdapter_KeyHeld(io, OverlayKey::M));
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_FALSE(io.KeyShift);
    // ImGui looks up its own named keys through an index table; if this entry were wrong, Tab
    // would be held and yet do nothing inside the library.
    EXPECT_EQ(ImGui::GetKeyIndex(ImGuiKey_Tab), static_cast<int>(OverlayKey::Tab)) << "the library's own table";

    IO_OnKeyUp(9, 0);
    IO_OnKeyUp(17, 0);
    InputFrame();
    EXPECT_FALSE(ImGuiAdapter_KeyHeld(io, OverlayKey::Tab));
    // M was never released, so it must stay held: a release clears its own key and no other.
    EXPECT_TRUE(ImGuiAdapter_KeyHeld(io, OverlayKey::M));
    EXPECT_FALSE(io.KeyCtrl);
}

TEST_F(OverlayInputTest, TheMouseOverAnOverlayWindowIsCapturedOnlyWhileTheOverlayIsOpen)
{
    // The menu bar runs across the top of the screen.
    IO_SetWindowMousePosition(300, 5);
    InputFrame();
    // The second frame lets the hover settle on a menu bar that has already been drawn.
    InputFrame();
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 300.0f);
    EXPECT_TRUE(DebugOverlay_WantsMouse());
    // No frame runs between this and the next check, so the answer must follow the open flag
    // itself and not the capture state left in the library.
    g_DebugOverlayState.flags = 0;
    EXPECT_FALSE(DebugOverlay_WantsMouse()) << "is_mouse_over_debug_overlay is false with the overlay closed";

    // A press where the overlay has nothing is the game's.
    Show(0);
    // Well below the menu bar, and with no overlay window open, so nothing of the overlay lies
    // here.
    IO_SetWindowMousePosition(160, 200);
    IO_OnMouseButtonDown(1, 160, 200);
    InputFrame();
    InputFrame();
    // The library still sees the press; only the capture answer leaves it to the game.
    EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
    EXPECT_FALSE(DebugOverlay_WantsMouse()) << "nothing of the overlay under the mouse";
    IO_OnMouseButtonUp(1, 160, 200);
    InputFrame();
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
}

TEST_F(OverlayInputTest, TheNavigationPadsStickPassesTheDeadZoneAndItsButtonsBecomeKeys)
{
    StartPad();
    const ImGuiIO& io = ImGui::GetIO();
    // Up is negative on this axis, and half way is well past the dead zone of 0.1.
    SetPad(-0.5f, false);
    Frame();
    Frame();
    EXPECT_TRUE(ImGuiAdapter_GamepadKeyHeld(io, OverlayGamepadKey::LStickUp));
    EXPECT_FALSE(ImGuiAdapter_GamepadKeyHeld(io, OverlayGamepadKey::LStickDown));
    EXPECT_TRUE((io.BackendFlags & ImGuiBackendFlags_HasGamepad) != 0);

    // A value of 0.05 is not zero but lies inside the dead zone, so the stick must let go of up
    // without turning into down.
    SetPad(0.05f, true);
    Frame();
    Frame();
    EXPECT_FALSE(ImGuiAdapter_GamepadKeyHeld(io, OverlayGamepadKey::LStickUp));
    EXPECT_FALSE(ImGuiAdapter_GamepadKeyHeld(io, OverlayGamepadKey::LStickDown));
    EXPECT_TRUE(ImGuiAdapter_GamepadKeyHeld(io, OverlayGamepadKey::FaceDown)) << "gp_face1";

    // Navigation off: the pad is left alone.
    g_DebugOverlayState.gamepadNavigation = false;
    // The button is released on the pad while navigation is off. FaceDown staying held is the
    // proof that the pad was not read.
    SetPad(0.0f, false);
    Frame();
    Frame();
    EXPECT_TRUE(ImGuiAdapter_GamepadKeyHeld(io, OverlayGamepadKey::FaceDown)) << "not read again";
    // A chosen pad that is not connected: no gamepad.
    g_DebugOverlayState.gamepadNavigation = true;
    // StartPad plugs in slot 0 only, so slot 3 is empty and the library must be told that there is
    // no gamepad.
    g_DebugOverlayState.navigationGamepad = 3;
    Frame();
    Frame();
    EXPECT_EQ(io.BackendFlags & ImGuiBackendFlags_HasGamepad, 0);
}

TEST_F(OverlayInputTest, TypedCharactersReachTheLibrarysNextFrame)
{
    DebugView_AddInputCharacter('q');
    // The check sits between the scene's begin and end because ImGui empties its character queue
    // when its frame ends.
    GR_D3D_BeginScene();
    const ImGuiIO& io = ImGui::GetIO();
    ASSERT_EQ(io.InputQueueCharacters.Size, 1);
    EXPECT_EQ(io.InputQueueCharacters[0], 'q');
    GR_D3D_EndScene();
}

TEST_F(OverlayInputTest, TheScaleHalvesTheLogicalDisplayAndDoublesTheDrawing)
{
    // "x2" chosen with the mouse: "System", then "Scale", then the item.
    constexpr float kBarY = 8.0f;
    constexpr int kSteps = 64;
    // Walks along the bar in steps of 4 pixels, up to x = 252, until "System" is hovered, so the
    // test does not depend on the font's widths.
    ASSERT_TRUE(HoverItem("##MainMenuBar", "System", ImVec2(0, kBarY), ImVec2(4, 0), kSteps, true));
    Click();
    // ImGui names menu windows by depth: "##Menu_00" is the menu opened from the bar and
    // "##Menu_01" the one opened from inside it.
    const ImGuiWindow* system = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(system, nullptr);
    const ImVec2 top(system->Pos.x + 10.0f, system->Pos.y + 2.0f);
    ASSERT_TRUE(HoverItem("##Menu_00", "Scale", top, ImVec2(0, 2), kSteps));
    // One more frame with the mouse at rest, so that the sub-menu has been drawn before its window
    // is looked up.
    InputFrame();
    const ImGuiWindow* scale = ImGui::FindWindowByName("##Menu_01");
    ASSERT_NE(scale, nullptr) << "the sub-menu opens on hover";
    ASSERT_TRUE(HoverItem("##Menu_01", "x2", ImVec2(scale->Pos.x + 10.0f, scale->Pos.y + 2.0f), ImVec2(0, 2), kSteps));
    // Hovering "x2" must not choose it; the scale changes with the click.
    EXPECT_EQ(g_DebugOverlayState.scale, 1.0f);
    Click();
    EXPECT_EQ(g_DebugOverlayState.scale, 2.0f);
    // Takes the mouse down to the bottom left corner, away from the menus, before pixels are
    // sampled.
    IO_SetWindowMousePosition(0, kHeight - 1);
    InputFrame();
    const ImU32 red = IM_COL32(255, 0, 0, 255);
    // The foreground list lies above every window, and its coordinates are logical ones, which the
    // scale enlarges when drawing.
    Frame([&] { ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(60, 60), ImVec2(80, 80), red); });
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, kWidth / 2.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, kHeight / 2.0f);
    EXPECT_EQ(ImGui::GetDrawData()->FramebufferScale.x, 2.0f);
    // At scale 2 the square covers 120 to 160. The samples at 130 and 158 lie inside it and those
    // at x = 100 and x = 165 outside; unscaled, it would end at 80 and miss them all.
    EXPECT_EQ(ScreenPixel(130, 130), 0xFF0000FFu) << "(60, 60) to (80, 80) drawn at twice the size";
    EXPECT_EQ(ScreenPixel(158, 158), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(100, 130), kClearPixel);
    EXPECT_EQ(ScreenPixel(165, 130), kClearPixel);

    // The scale's menu range.
    DebugOverlay_ChooseScale(10.0f);
    EXPECT_EQ(g_DebugOverlayState.scale, DEBUG_OVERLAY_MAX_SCALE);
    DebugOverlay_ChooseScale(0.1f);
    EXPECT_EQ(g_DebugOverlayState.scale, DEBUG_OVERLAY_MIN_SCALE);
}

}  // namespace
