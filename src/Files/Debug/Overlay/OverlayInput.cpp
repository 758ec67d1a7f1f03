// OverlayInput: the virtual-key table, the frame's display, time and mouse, the held keys with their modifiers, the navigation gamepad's buttons and sticks.
#include "Files/Debug/Overlay/OverlayInput.h"

#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/WindowInput.h"
#include "Files/Run/RunLoop.h"

#include <algorithm>

namespace {

// Virtual-key codes the table spans, and the keys whose held state reports the modifiers.
constexpr int32_t kFirstMappedKey = 8;
constexpr int32_t kLastMappedKey = 222;
// The codes 16 to 18 mean either side's key and stand in no run of kKeyRuns, so they reach the
// library as modifiers only; the sided codes 160 to 165 are reported as keys.
constexpr int kShiftKey = 16;
constexpr int kCtrlKey = 17;
constexpr int kAltKey = 18;
// There is no code for either side's key together, so both sides are asked.
constexpr int kLeftSuperKey = 91;
constexpr int kRightSuperKey = 92;
// Mouse buttons 1 (left), 2 (right) and 3 (middle) of the runner are the library's 0, 1 and 2.
constexpr int kMouseButtons = 3;
constexpr int kMouseDevice = 0;
constexpr double kMicrosecondsPerSecond = 1000000.0;

// Runs of consecutive virtual-key codes with consecutive keys.
struct KeyRun {
    int32_t first;
    int32_t last;
    OverlayKey key;
};
// A key is its run's first key plus the distance from the run's first code: 70 lies in 65..92,
// five past A, and gives F. Codes between runs, such as 108, have no key. Runs must not overlap,
// since the first match wins.
constexpr KeyRun kKeyRuns[] = {
    {8, 9, OverlayKey::Backspace},      {13, 13, OverlayKey::Enter},      {19, 19, OverlayKey::Pause},
    {27, 27, OverlayKey::Escape},       {32, 40, OverlayKey::Space},      {44, 46, OverlayKey::PrintScreen},
    {48, 57, OverlayKey::Key0},         {65, 92, OverlayKey::A},          {96, 107, OverlayKey::Keypad0},
    {109, 123, OverlayKey::KeypadSubtract}, {160, 165, OverlayKey::LeftShift}, {186, 192, OverlayKey::Semicolon},
    {219, 222, OverlayKey::LeftBracket},
};
// The enumeration lists each run's keys in code order, with these exceptions inside runs: Space, PageUp,
// PageDown, End, Home, then the arrows in the order left, up, right, down.
static_assert(static_cast<int>(OverlayKey::Space) + 8 == static_cast<int>(OverlayKey::DownArrow));
// Each of these compares a run's last key with its last code, here 92 - 65 = 27. A key inserted
// into the enumeration inside the run stops the build; two keys swapped inside it do not.
static_assert(static_cast<int>(OverlayKey::A) + 27 == static_cast<int>(OverlayKey::RightSuper));
static_assert(static_cast<int>(OverlayKey::Keypad0) + 11 == static_cast<int>(OverlayKey::KeypadAdd));
static_assert(static_cast<int>(OverlayKey::KeypadSubtract) + 14 == static_cast<int>(OverlayKey::F12));
static_assert(static_cast<int>(OverlayKey::Semicolon) + 6 == static_cast<int>(OverlayKey::GraveAccent));

// The runner's gamepad button codes of the library's gamepad keys, and its stick axes.
struct PadButton {
    int32_t code;
    OverlayGamepadKey key;
};
// Each row names its key, so unlike the adapter's navigation table the order here is free.
constexpr PadButton kPadButtons[] = {
    {32778, OverlayGamepadKey::Start},    {32777, OverlayGamepadKey::Back},      {32771, OverlayGamepadKey::FaceLeft},
    {32770, OverlayGamepadKey::FaceRight}, {32772, OverlayGamepadKey::FaceUp},   {32769, OverlayGamepadKey::FaceDown},
    {32783, OverlayGamepadKey::DpadLeft}, {32784, OverlayGamepadKey::DpadRight}, {32781, OverlayGamepadKey::DpadUp},
    {32782, OverlayGamepadKey::DpadDown}, {32773, OverlayGamepadKey::L1},        {32774, OverlayGamepadKey::R1},
    {32775, OverlayGamepadKey::L2},       {32776, OverlayGamepadKey::R2},        {32779, OverlayGamepadKey::L3},
    {32780, OverlayGamepadKey::R3},
};
constexpr int32_t kLeftStickX = 32785;
constexpr int32_t kLeftStickY = 32786;
constexpr int32_t kRightStickX = 32787;
constexpr int32_t kRightStickY = 32788;

// The slot of the gamepad that navigates: the chosen one, or the first connected one; -1 for none.
int32_t NavigationSlot()
{
    // A chosen gamepad that is not connected gives -1 rather than falling back to another one.
    const int32_t chosen = g_DebugOverlayState.navigationGamepad;
    if (chosen != DEBUG_OVERLAY_ANY_GAMEPAD) {
        const CGamepad* pad = Gamepad_Get(chosen);
        return pad != nullptr && pad->IsConnected() ? chosen : -1;
    }
    // Slots are searched anew on every call, so a gamepad connecting in a lower slot takes over
    // from a higher one.
    for (int32_t slot = 0; slot < Gamepad_GetCount(); ++slot) {
        const CGamepad* pad = Gamepad_Get(slot);
        if (pad != nullptr && pad->IsConnected()) {
            return slot;
        }
    }
    return -1;
}

// Left must be the first of four consecutive keys in the order left, right, up, down. LStickLeft
// is 16, so the left stick fills 16 to 19.
void FeedStick(ImGuiIO& io, const CGamepad& pad, int32_t slot, int32_t xCode, int32_t yCode, OverlayGamepadKey left)
{
    // The axis codes are mapped for this slot first, since devices may number their axes
    // differently.
    const StickDirections d = DebugView_StickDirections(pad.GetAxisValue(Gamepad_MapAxisCode(slot, xCode)),
                                                        pad.GetAxisValue(Gamepad_MapAxisCode(slot, yCode)));
    const int first = static_cast<int>(left);
    ImGuiAdapter_AddGamepadKeyEvent(io, static_cast<OverlayGamepadKey>(first), d.left);
    ImGuiAdapter_AddGamepadKeyEvent(io, static_cast<OverlayGamepadKey>(first + 1), d.right);
    ImGuiAdapter_AddGamepadKeyEvent(io, static_cast<OverlayGamepadKey>(first + 2), d.up);
    ImGuiAdapter_AddGamepadKeyEvent(io, static_cast<OverlayGamepadKey>(first + 3), d.down);
}

void FeedGamepad(ImGuiIO& io)
{
    if (!Gamepad_IsSupported() || !g_DebugOverlayState.gamepadNavigation) {
        return;
    }
    const int32_t slot = NavigationSlot();
    const CGamepad* pad = Gamepad_Get(slot);
    // The slot is tested as well as the pointer, so nothing depends on what Gamepad_Get returns
    // for -1.
    if (slot < 0 || pad == nullptr) {
        // Without this flag the library ignores gamepad navigation altogether, so it has to follow
        // the gamepad's connection.
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    for (const PadButton& button : kPadButtons) {
        // Both states are passed on each time: a held key has to be written again for the
        // library's next frame, and a released one clears the adapter's record.
        ImGuiAdapter_AddGamepadKeyEvent(io, button.key, pad->ButtonDown(Gamepad_MapButtonCode(slot, button.code)));
    }
    FeedStick(io, *pad, slot, kLeftStickX, kLeftStickY, OverlayGamepadKey::LStickLeft);
    FeedStick(io, *pad, slot, kRightStickX, kRightStickY, OverlayGamepadKey::RStickLeft);
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

// Display size and mouse position are divided by this, so a scale of zero or less counts as 1.
float OverlayScale()
{
    return g_DebugOverlayState.scale > 0.0f ? g_DebugOverlayState.scale : 1.0f;
}

}  // namespace

OverlayKey DebugView_MapVirtualKey(int32_t virtualKey)
{
    // A quick way out for codes beyond the table; the gaps inside it fall through to the last
    // return.
    if (virtualKey < kFirstMappedKey || virtualKey > kLastMappedKey) {
        return OverlayKey::None;
    }
    for (const KeyRun& run : kKeyRuns) {
        if (virtualKey >= run.first && virtualKey <= run.last) {
            return static_cast<OverlayKey>(static_cast<int>(run.key) + (virtualKey - run.first));
        }
    }
    return OverlayKey::None;
}

StickDirections DebugView_StickDirections(float x, float y)
{
    // The comparisons are strict, so exactly 0.1 is still at rest. A value that is not a number
    // fails both and counts as rest too.
    const auto live = [](float v) { return v < -DEBUG_VIEW_STICK_DEAD_ZONE || v > DEBUG_VIEW_STICK_DEAD_ZONE ? v : 0.0f; };
    const float lx = live(x);
    const float ly = live(y);
    // Negative y is up. The axes are judged apart, so (0.7, -0.7) gives right and up together,
    // while (-0.5, 0.05) gives left alone.
    return StickDirections{lx < 0.0f, lx > 0.0f, ly < 0.0f, ly > 0.0f};
}

void DebugView_FeedInput(ImGuiIO& io)
{
    const GraphicsDevice& device = GR_D3D_Device();
    const float scale = OverlayScale();
    // The library lays out in unscaled units: a back buffer of 1920 by 1080 at scale 2 becomes 960
    // by 540.
    io.DisplaySize = ImVec2(static_cast<float>(device.backBufferWidth) / scale,
                            static_cast<float>(device.backBufferHeight) / scale);
    // The clock counts microseconds, so 16667 gives about 0.0167 seconds. Zero is raised to 1
    // because the library asserts a positive frame time.
    const int64_t delta = std::max<int64_t>(Run_GetClock().deltaTime, 1);
    io.DeltaTime = static_cast<float>(static_cast<double>(delta) / kMicrosecondsPerSecond);

    // Divided by the same scale as the display size, or the pointer would miss what it appears to
    // be over.
    ImGuiAdapter_AddMousePosEvent(io, static_cast<float>(IO_WindowMouseX()) / scale,
                                  static_cast<float>(IO_WindowMouseY()) / scale);
    for (int button = 0; button < kMouseButtons; ++button) {
        ImGuiAdapter_AddMouseButtonEvent(io, button, IO_MouseButtonDown(button + 1, kMouseDevice));
    }
    ImGuiAdapter_AddMouseWheelEvent(io, IO_GetMouseWheelDeltaX(kMouseDevice), IO_GetMouseWheelDeltaY(kMouseDevice));

    // Newer versions want the modifiers before the keys they modify.
    ImGuiAdapter_AddModifiers(io, IO_KeyDown(kCtrlKey), IO_KeyDown(kShiftKey), IO_KeyDown(kAltKey),
                              IO_KeyDown(kLeftSuperKey) || IO_KeyDown(kRightSuperKey));
    // Every mapped key is reported whether held or not, because the library's key array keeps its
    // values until they are overwritten and a release would otherwise be lost.
    for (int32_t code = 0; code < IO_KEY_COUNT; ++code) {
        const OverlayKey key = DebugView_MapVirtualKey(code);
        if (key != OverlayKey::None) {
            ImGuiAdapter_AddKeyEvent(io, key, IO_KeyDown(code));
        }
    }
    FeedGamepad(io);
}
