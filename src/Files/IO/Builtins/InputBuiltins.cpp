// The platform-bound keyboard and mouse built-ins over the system's key state, input injection and input method.
#include "Files/IO/Builtins/InputBuiltins.h"

#include "Files/IO/IO_Main.h"
#include "Files/IO/Window/WindowState.h"

#include <windows.h>
#include <imm.h>

#include <cstring>

namespace {

// Answers keyboard and mouse queries from scripts and feeds synthetic key events back into
// Windows. Direct key tests ask the system, while mouse tests go through the input layer's
// per-device flags. One shared state remembers which injected keys are still down and which
// input-method context was detached. Pressing a key registers a listener that lifts leftover keys
// when the input layer ends, and hiding the virtual keyboard must come first for showing it to
// have a context to restore.
constexpr int kKeyCount = 256;
// The high bit of a key state word: held at this moment.
constexpr SHORT kKeyHeldBit = static_cast<SHORT>(0x8000);

// The marks are indexed by virtual key code. The context stays null until a hide has detached one,
// and it is kept after a show, so its presence doesn't mean the keyboard is hidden.
struct InputBuiltinsState {
    uint8_t injectedKeys[kKeyCount];
    HIMC imeContext;
    bool virtualKeyboardShown;
};

InputBuiltinsState Fresh()
{
    InputBuiltinsState state = {};
    state.virtualKeyboardShown = true;
    return state;
}

InputBuiltinsState g_Builtins = Fresh();

// Queues one synthetic key event; it reaches the window as an ordinary key message.
void SendKey(int key, bool up)
{
    // The event is identified by its virtual key, as no scan-code flag is set; the scan code is
    // filled in for receivers that read it from the message.
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(key);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

bool Injectable(int key)
{
    return key >= IO_INJECT_FIRST_KEY && key <= IO_INJECT_LAST_KEY;
}

bool KeyHeldNow(int key)
{
    // Only the high bit counts. The low bit of GetAsyncKeyState hints at presses since an earlier
    // call, which other programs can disturb.
    return (GetAsyncKeyState(key) & kKeyHeldBit) != 0;
}

bool NumLockOn()
{
    return GetKeyState(VK_NUMLOCK) > 0;
}

// The flag test shared by the three mouse tests.
using ButtonFlag = bool (*)(int button, int device);

double TestButtons(ButtonFlag flag, int button, int device)
{
    // Checked before the button, so an unknown device answers 0 even for "no button", which would
    // otherwise be 1.
    if (device < 0 || device >= IO_DEVICE_COUNT) {
        return 0.0;
    }
    if (button == -1 || button == 0) {
        bool any = false;
        for (int b = 1; b <= IO_MOUSE_BUTTONS && !any; ++b) {
            any = flag(b, device);
        }
        // One comparison serves both questions. With button 2 down, any is true, so -1 gives 1 and
        // 0 gives 0; with nothing down the answers swap.
        return (button == -1) == any ? 1.0 : 0.0;
    }
    if (button < 1 || button > IO_MOUSE_BUTTONS) {
        return 0.0;
    }
    return flag(button, device) ? 1.0 : 0.0;
}

}  // namespace

BUILTIN_FUNCTION(F_KeyboardCheckDirect)
{
    const int key = KVGetInt32(args, 0);
    bool down = false;
    if (key == 1) {
        // Code 1 means "any key" here, so it can't ask about the left mouse button. The scan
        // starts at 8 because the lower codes include the mouse buttons.
        for (int code = IO_DIRECT_ANY_FIRST_KEY; code <= IO_INJECT_LAST_KEY && !down; ++code) {
            down = KeyHeldNow(code);
        }
    } else if (key >= 0 && key < kKeyCount) {
        down = KeyHeldNow(key);
    }
    RValue_SetReal(&result, down ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_KeyboardGetNumlock)
{
    RValue_SetReal(&result, NumLockOn() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_KeyboardSetNumlock)
{
    // Num lock flips on a full press, so the pair is sent only when the state differs; sending it
    // regardless would turn a correct state off.
    if (NumLockOn() != KVGetBool(args, 0)) {
        SendKey(VK_NUMLOCK, false);
        SendKey(VK_NUMLOCK, true);
    }
}

BUILTIN_FUNCTION(F_KeyboardKeyPress)
{
    const int key = KVGetInt32(args, 0);
    if (Injectable(key)) {
        // Only the key-down is sent, so the key stays down until a release. The mark and the
        // listener make sure it is lifted at the end if the script never does so.
        SendKey(key, false);
        g_Builtins.injectedKeys[key] = 1;
        IO_SetEndListener(&IO_ReleaseInjectedKeys);
    }
}

BUILTIN_FUNCTION(F_KeyboardKeyRelease)
{
    const int key = KVGetInt32(args, 0);
    if (Injectable(key)) {
        // Sent even when the key carries no mark, so a script can also lift a key it didn't press.
        SendKey(key, true);
        g_Builtins.injectedKeys[key] = 0;
    }
}

BUILTIN_FUNCTION(F_MouseCheckButton)
{
    MouseButton_Check(result, self, other, KVGetInt32(args, 0), 0);
}

BUILTIN_FUNCTION(F_MouseCheckButtonPressed)
{
    MouseButton_CheckPressed(result, self, other, KVGetInt32(args, 0), 0);
}

BUILTIN_FUNCTION(F_MouseCheckButtonReleased)
{
    MouseButton_CheckReleased(result, self, other, KVGetInt32(args, 0), 0);
}

BUILTIN_FUNCTION(F_KeyboardVirtualShow)
{
    if (g_Builtins.imeContext != nullptr) {
        ImmAssociateContext(Window_GetHandle(), g_Builtins.imeContext);
    }
    g_Builtins.virtualKeyboardShown = true;
}

BUILTIN_FUNCTION(F_KeyboardVirtualHide)
{
    // Associating null returns the context that was attached. A second hide gets null back, so
    // only the first one is stored; overwriting it would leave nothing for a later show to
    // restore.
    HIMC previous = ImmAssociateContext(Window_GetHandle(), nullptr);
    if (g_Builtins.imeContext == nullptr) {
        g_Builtins.imeContext = previous;
    }
    g_Builtins.virtualKeyboardShown = false;
}

BUILTIN_FUNCTION(F_KeyboardVirtualStatus)
{
    RValue_SetBool(&result, g_Builtins.virtualKeyboardShown);
}

BUILTIN_FUNCTION(F_KeyboardVirtualHeight)
{
    RValue_SetReal(&result, 0.0);
}

void MouseButton_Check(RValue& result, CInstance*, CInstance*, int button, int device)
{
    RValue_SetReal(&result, TestButtons(&IO_MouseButtonDown, button, device));
}

void MouseButton_CheckPressed(RValue& result, CInstance*, CInstance*, int button, int device)
{
    RValue_SetReal(&result, TestButtons(&IO_MouseButtonPressed, button, device));
}

void MouseButton_CheckReleased(RValue& result, CInstance*, CInstance*, int button, int device)
{
    RValue_SetReal(&result, TestButtons(&IO_MouseButtonReleased, button, device));
}

void IO_SetImeCompositionPosition(int x, int y)
{
    if (g_Builtins.imeContext == nullptr) {
        return;
    }
    COMPOSITIONFORM form = {};
    // Forces the exact position given, without adjustment by the input method.
    form.dwStyle = CFS_FORCE_POSITION;
    form.ptCurrentPos = {x, y};
    ImmSetCompositionWindow(g_Builtins.imeContext, &form);
}

void IO_ReleaseInjectedKeys()
{
    for (int key = IO_INJECT_FIRST_KEY; key <= IO_INJECT_LAST_KEY; ++key) {
        // Clearing the mark after the key-up makes a repeated call harmless: it finds nothing left
        // to send.
        if (g_Builtins.injectedKeys[key] != 0) {
            SendKey(key, true);
            g_Builtins.injectedKeys[key] = 0;
        }
    }
}

bool IO_IsKeyInjected(int key)
{
    return key >= 0 && key < kKeyCount && g_Builtins.injectedKeys[key] != 0;
}

void IO_ResetInputBuiltinsForTest()
{
    // Only forgets the state: it sends no key-up and reattaches no context.
    g_Builtins = Fresh();
}
