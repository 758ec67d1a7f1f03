// The XInput back end: library loading through its seam, the connection scan, the per-frame poll and vibration.
#include "Files/IO/GamepadXInput.h"

#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadDInput.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Console.h"


namespace {

constexpr int32_t kXInputButtons = 16;
constexpr int32_t kXInputAxes = 4;
// Raw buttons 10 and 11 hold the triggers instead of their (unused) bits.
constexpr int32_t kLeftTriggerButton = 10;
constexpr int32_t kRightTriggerButton = 11;
constexpr double kTriggerScale = 255.0;
// The game header's feature bit that allows XInput.
constexpr uint64_t kXInputFeatureBit = 4;
// Motor speeds are 16-bit.
constexpr float kMotorScale = 65535.0f;
constexpr const char* kPreferredLibrary = "xinput1_3.dll";

struct SubtypeName {
    BYTE subtype;
    const char* text;
};
constexpr SubtypeName kSubtypeNames[] = {
    {1, "XInput STANDARD GAMEPAD"}, {2, "XInput WHEEL"},  {3, "XInput ARCADE STICK"},
    {4, "XInput FLIGHT STICK"},     {5, "XInput DANCE PAD"}, {6, "XInput GUITAR"},
    {7, "XInput GUITAR"},           {11, "XInput GUITAR"}, {8, "XInput DRUM KIT"},
    {19, "XInput ARCADE PAD"},
};

// What a user's pad was last written from, and the pad's revision and steadiness after that write.
struct XInputWritten {
    XINPUT_GAMEPAD gamepad = {};
    uint64_t revision = 0;
    bool steady = false;
};

struct XInputState {
    XInputLoader loader = nullptr;
    bool loaded = false;
    XInputCalls calls = {};
    bool warned = false;
    // The last answer of the active-window test, kept until the next activation change.
    bool activeKnown = false;
    bool active = false;
    XInputWritten written[GAMEPAD_XINPUT_SLOTS] = {};
};

XInputState g_XInput;

bool NoDirectInput()
{
    return CommandLine_Get().noDirectInput;
}

bool GateOpen()
{
    return g_XInput.loaded && (GameHeader_Get().functionMask & kXInputFeatureBit) != 0;
}

const char* SubtypeDescription(BYTE subtype)
{
    for (const SubtypeName& row : kSubtypeNames) {
        if (row.subtype == subtype) return row.text;
    }
    return "XInput device";
}

void MarkLost(CGamepad* pad)
{
    if (pad->IsConnected()) pad->SetDescription("");
    pad->SetConnected(false);
}

// Thumb values -32768..32767 to -1..1 in double precision.
float ThumbValue(SHORT v)
{
    return static_cast<float>(((v + 32768.0) / 65535.0 - 0.5) * 2.0);
}

void WriteState(const XINPUT_GAMEPAD& state, CGamepad* pad)
{
    float buttons[kXInputButtons];
    for (int32_t bit = 0; bit < kXInputButtons; ++bit) {
        buttons[bit] = (state.wButtons & (1u << bit)) != 0 ? 1.0f : 0.0f;
    }
    buttons[kLeftTriggerButton] = static_cast<float>(state.bLeftTrigger / kTriggerScale);
    buttons[kRightTriggerButton] = static_cast<float>(state.bRightTrigger / kTriggerScale);
    const float axes[kXInputAxes] = {ThumbValue(state.sThumbLX), ThumbValue(state.sThumbLY),
                                     ThumbValue(state.sThumbRX), ThumbValue(state.sThumbRY)};
    pad->SetState(buttons, axes);
}

// Vibration is sent every frame, changed or not.
void SendVibration(DWORD user, const CGamepad& pad)
{
    XINPUT_VIBRATION vibration = {};
    vibration.wLeftMotorSpeed = static_cast<WORD>(pad.GetVibrationLeft() * kMotorScale);
    vibration.wRightMotorSpeed = static_cast<WORD>(pad.GetVibrationRight() * kMotorScale);
    g_XInput.calls.setState(user, &vibration);
}

void Poll(DWORD user, CGamepad* pad)
{
    XINPUT_STATE state = {};
    if (g_XInput.calls.getState(user, &state) != ERROR_SUCCESS) {
        MarkLost(pad);
        return;
    }
    XInputWritten& written = g_XInput.written[user];
    // The pad still holds what this state gives it: the same state, the pad untouched and steady since.
    const XINPUT_GAMEPAD& now = state.Gamepad;
    const XINPUT_GAMEPAD& then = written.gamepad;
    const bool holds = written.steady && pad->Revision() == written.revision && now.wButtons == then.wButtons &&
                       now.bLeftTrigger == then.bLeftTrigger && now.bRightTrigger == then.bRightTrigger &&
                       now.sThumbLX == then.sThumbLX && now.sThumbLY == then.sThumbLY &&
                       now.sThumbRX == then.sThumbRX && now.sThumbRY == then.sThumbRY;
    if (!holds) {
        WriteState(state.Gamepad, pad);
        written = {state.Gamepad, pad->Revision(), pad->IsSteady()};
    }
    SendVibration(user, *pad);
}

// GetActiveWindow is a server round trip under Wine (most of a frame's gamepad time); its answer
// only changes with an activation change, which the window reports.
bool MainWindowActive()
{
    if (!g_XInput.activeKnown) {
        g_XInput.active = GetActiveWindow() == reinterpret_cast<HWND>(Window_GetHandle());
        g_XInput.activeKnown = true;
    }
    return g_XInput.active;
}

}  // namespace

void Gamepad_SetXInputLoader(XInputLoader loader)
{
    g_XInput.loader = loader;
}

bool XInput_LoadSystemLibrary(XInputCalls* calls)
{
    HMODULE library = LoadLibraryA(kPreferredLibrary);
    if (library == nullptr) library = LoadLibraryA("xinput1_4.dll");
    if (library == nullptr) return false;
    calls->getCapabilities = reinterpret_cast<decltype(calls->getCapabilities)>(
        reinterpret_cast<void*>(GetProcAddress(library, "XInputGetCapabilities")));
    calls->getState = reinterpret_cast<decltype(calls->getState)>(
        reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
    calls->setState = reinterpret_cast<decltype(calls->setState)>(
        reinterpret_cast<void*>(GetProcAddress(library, "XInputSetState")));
    calls->enable = reinterpret_cast<decltype(calls->enable)>(
        reinterpret_cast<void*>(GetProcAddress(library, "XInputEnable")));
    // A library without the three calls the back end makes counts as missing.
    return calls->getCapabilities != nullptr && calls->getState != nullptr && calls->setState != nullptr;
}

void Gamepad_OnActivationChanged()
{
    g_XInput.activeKnown = false;
}

void Gamepad_Init()
{
    g_XInput.calls = {};
    g_XInput.warned = false;
    g_XInput.activeKnown = false;
    GamepadMapping_LoadSourcesOnce();
    g_XInput.loaded = g_XInput.loader != nullptr && g_XInput.loader(&g_XInput.calls);
    DInput_Init();
}

void Gamepad_CreateSlots(int32_t directInputSlots)
{
    Gamepad_SetCount(directInputSlots + GAMEPAD_XINPUT_SLOTS);
    for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS; ++slot) {
        delete Gamepad_Get(slot);
        Gamepad_SetSlot(slot, new CGamepad(kXInputButtons, kXInputAxes));
    }
    if (!NoDirectInput()) {
        DInput_AssignPads(GAMEPAD_XINPUT_SLOTS, directInputSlots);
    }
    Gamepad_ScanXInput();
}

void Gamepad_ScanXInput()
{
    if (!GateOpen()) return;
    for (int32_t user = 0; user < GAMEPAD_XINPUT_SLOTS; ++user) {
        CGamepad* pad = Gamepad_Get(user);
        if (pad == nullptr) continue;
        XINPUT_STATE state = {};
        if (g_XInput.calls.getState(static_cast<DWORD>(user), &state) != ERROR_SUCCESS) {
            MarkLost(pad);
            continue;
        }
        if (pad->IsConnected()) continue;
        pad->SetConnected(true);
        XINPUT_CAPABILITIES caps = {};
        if (g_XInput.calls.getCapabilities(static_cast<DWORD>(user), 0, &caps) == ERROR_SUCCESS) {
            pad->SetDescription(SubtypeDescription(caps.SubType));
        }
    }
}

void Gamepad_Update()
{
    if (!NoDirectInput()) DInput_Update();
    if (!GateOpen() || !MainWindowActive()) return;
    for (int32_t user = 0; user < GAMEPAD_XINPUT_SLOTS; ++user) {
        CGamepad* pad = Gamepad_Get(user);
        if (pad != nullptr && pad->IsConnected()) {
            Poll(static_cast<DWORD>(user), pad);
        }
    }
}

bool Gamepad_IsSupported()
{
    return g_XInput.loaded;
}

void Gamepad_WarnUnsupported()
{
    if (g_XInput.loaded || g_XInput.warned) return;
    ErrorConsole->Output("!!!!! %s not found. Gamepad support disabled", kPreferredLibrary);
    g_XInput.warned = true;
}

void Gamepad_Shutdown()
{
    for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS; ++slot) {
        delete Gamepad_Get(slot);
    }
    Gamepad_SetCount(0);
    if (!NoDirectInput()) DInput_Shutdown();
    // The DirectInput pads are made with the window; under "-nodirectinput" no slot holds them.
    DInput_FreePads();
}
