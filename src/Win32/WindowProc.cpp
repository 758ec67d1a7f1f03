// The main window's procedure: input to the input layer, the window's own events to the runner.
#include "Win32/WindowProc.h"

#include "Files/Debug/DebugOptions.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/PointerTable.h"
#include "Files/IO/WindowInput.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/IO/Window/WindowState.h"
#include "Platform/Console.h"
#include "Win32/MainWindow.h"

#include <windowsx.h>

#include <climits>

namespace {

// Key codes the input layer never sees: the IME's processed key and an OEM key.
constexpr WPARAM VK_IGNORED_PROCESSKEY = 0xE5;
constexpr WPARAM VK_IGNORED_OEM = 0xF2;
// Bit 24 of a key message: the right-hand key of a pair; bit 30: the key was already down.
constexpr int KEY_EXTENDED_BIT = 24;
constexpr int KEY_REPEAT_BIT = 30;
// One notch of the mouse wheel.
constexpr float WHEEL_NOTCH = 120.0f;
// lParam of the Alt+Enter system command.
constexpr LPARAM ALT_ENTER_KEY = 13;
// Pointer-table slots mirrored into the input layer's touch devices.
constexpr int TOUCH_SLOTS = 10;

// State kept between messages. captureCount is the number of pressed buttons counted towards the
// mouse capture, and sizing is set from the first WM_SIZING until WM_EXITSIZEMOVE.
struct WindowProcState {
    int captureCount = 0;
    bool sizing = false;
    bool trace = false;
};

WindowProcState g_Proc;

// A typed character goes to the game's input and to the debug overlay.
void OnCharacter(WPARAM codeUnit)
{
    IO_OnCharacter(static_cast<int>(codeUnit));
    DebugView_AddInputCharacter(static_cast<uint32_t>(codeUnit));
}

// Activation and graphics-reset messages are logged under the trace switch or debug_event "DebugActivation".
bool Tracing()
{
    return g_Proc.trace || Debug_ActivationLogging();
}

// A key or button code taken from the message queue, where any process may post any value: one that
// does not fit an int becomes -1, which every handler ignores, instead of its low bits passing.
int QueueCode(WPARAM value)
{
    // In a 64-bit build 0x100000041 would otherwise be cut to 0x41, the A key. Here it gives -1.
    return value <= static_cast<WPARAM>(INT_MAX) ? static_cast<int>(value) : -1;
}

// GetKeyState is negative while a key is down, and it reflects the messages taken so far rather
// than the hardware at this instant. Shift with Ctrl gives 1 | 4 = 5.
int Modifiers()
{
    int modifiers = 0;
    if (GetKeyState(VK_SHIFT) < 0) modifiers |= KEY_MODIFIER_SHIFT;
    if (GetKeyState(VK_MENU) < 0) modifiers |= KEY_MODIFIER_ALT;
    if (GetKeyState(VK_CONTROL) < 0) modifiers |= KEY_MODIFIER_CTRL;
    return modifiers;
}

// Alt and Ctrl reach the input layer twice: the generic key, then its left or right key.
void ForEachKey(WPARAM key, LPARAM lParam, void (*deliver)(int key, LPARAM lParam))
{
    if (key == VK_IGNORED_PROCESSKEY || key == VK_IGNORED_OEM) {
        return;
    }
    deliver(static_cast<int>(key), lParam);
    // 0 is the left key and 1 the right. The right-hand virtual key code directly follows the left
    // one, so VK_LMENU + 1 is VK_RMENU. Shift is not split, since Windows does not set this bit
    // for the right Shift.
    int side = static_cast<int>((lParam >> KEY_EXTENDED_BIT) & 1);
    if (key == VK_MENU) {
        deliver(VK_LMENU + side, lParam);
    } else if (key == VK_CONTROL) {
        deliver(VK_LCONTROL + side, lParam);
    }
}

void DeliverKeyDown(int key, LPARAM lParam)
{
    IO_OnKeyDown(key, Modifiers(), ((lParam >> KEY_REPEAT_BIT) & 1) != 0);
}

// The unused lParam keeps the signature that ForEachKey calls through.
void DeliverKeyUp(int key, LPARAM)
{
    IO_OnKeyUp(key, Modifiers());
}

// The default branch stands for the X buttons, whose number is in the high word of wParam, so
// callers must pass button messages only.
int ButtonOf(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_NCLBUTTONUP: return 1;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_NCRBUTTONUP: return 2;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_NCMBUTTONUP: return 3;
    default: return GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? 4 : 5;
    }
}

void OnButtonDown(UINT message, WPARAM wParam, LPARAM lParam, HWND window)
{
    // The first button held takes the capture, so that its release arrives even outside the
    // window. Left down, right down, left up, right up counts 1, 2, 1, 0: captured at the first
    // step and released at the last. In wallpaper mode the count is not touched.
    if (!WindowState_Get()->wallpaperMode && ++g_Proc.captureCount == 1) {
        SetCapture(window);
    }
    IO_OnMouseButtonDown(ButtonOf(message, wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

void OnButtonUp(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The test for a positive count comes before the decrement, because a release can arrive
    // without a counted press, for instance after WM_CAPTURECHANGED cleared the count. Below zero,
    // the next press would no longer reach 1 and take the capture.
    if (!WindowState_Get()->wallpaperMode && g_Proc.captureCount > 0 && --g_Proc.captureCount == 0) {
        ReleaseCapture();
    }
    IO_OnMouseButtonUp(ButtonOf(message, wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

void Trace(const char* text)
{
    if (Tracing()) {
        ErrorConsole->Output("%s", text);
    }
}

// The pointer message's position in client pixels.
POINT PointerPosition(HWND window, LPARAM lParam)
{
    // Pointer messages carry screen coordinates. They are read as signed, since a monitor left of
    // or above the primary one has negative positions.
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &point);
    return point;
}

int FindPointerSlot(int32_t pointerId)
{
    PointerSlot* slots = PointerTable_Get();
    for (int slot = 0; slot < POINTER_SLOTS; ++slot) {
        // The identifier alone is not enough: a slot marked free does not match even if its
        // identifier does. The result is -1 when no slot holds the pointer.
        if (slots[slot].pointerId == pointerId && slots[slot].state != POINTER_STATE_FREE) {
            return slot;
        }
    }
    return -1;
}

// True when the message was taken by a slot.
bool OnPointer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto id = static_cast<int32_t>(GET_POINTERID_WPARAM(wParam));
    POINT at = PointerPosition(window, lParam);
    PointerSlot* slots = PointerTable_Get();
    int slot = -1;
    if (message == WM_POINTERDOWN) {
        for (int i = 0; i < POINTER_SLOTS && slot < 0; ++i) {
            if (slots[i].state >= 0) {
                slot = i;
            }
        }
        if (slot >= 0) {
            slots[slot] = {POINTER_STATE_DOWN, at.x, at.y, 0, id};
        }
    } else {
        slot = FindPointerSlot(id);
        if (slot >= 0 && message == WM_POINTERUPDATE) {
            slots[slot] = {POINTER_STATE_MOVED, at.x, at.y, 0, id};
        } else if (slot >= 0) {
            // The release frees the slot and clears its identifier, so later messages with this
            // identifier no longer find it.
            slots[slot] = {POINTER_STATE_FREE, at.x, at.y, 0, POINTER_ID_NONE};
        }
    }
    // Slots from 10 up stay in the pointer table but have no touch device to mirror them. The last
    // argument is false only for the release.
    if (slot >= 0 && slot < TOUCH_SLOTS) {
        IO_SetDevicePointer(slot, at.x, at.y, message != WM_POINTERUP);
    }
    // The window procedure answers 0 for a taken pointer. An untaken one goes on to the default
    // procedure, which can turn it into touch or mouse messages.
    return slot >= 0;
}

// Called when the focus is lost, as the release may then never reach this window. Each release is
// reported at the slot's last position.
void FreeHeldPointers()
{
    PointerSlot* slots = PointerTable_Get();
    for (int slot = 0; slot < POINTER_SLOTS; ++slot) {
        if ((slots[slot].state & 2) != 0) {
            slots[slot].state = POINTER_STATE_FREE;
            slots[slot].pointerId = POINTER_ID_NONE;
            if (slot < TOUCH_SLOTS) {
                IO_SetDevicePointer(slot, slots[slot].x, slots[slot].y, false);
            }
        }
    }
}

void OnGetMinMaxInfo(HWND window, MINMAXINFO* info)
{
    const WindowSettings* settings = SharedRunnerBlock_Get();
    RECT outer = {};
    RECT client = {};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The settings limit the client area, while Windows wants limits for the whole window, so the
    // frame's size is added. With an outer width of 816 and a client width of 800, a minimum of
    // 640 becomes 656. A setting of 0 or less leaves the system's limit.
    int frameX = (outer.right - outer.left) - (client.right - client.left);
    int frameY = (outer.bottom - outer.top) - (client.bottom - client.top);
    if (settings->minWidth > 0) info->ptMinTrackSize.x = settings->minWidth + frameX;
    if (settings->minHeight > 0) info->ptMinTrackSize.y = settings->minHeight + frameY;
    if (settings->maxWidth > 0) info->ptMaxTrackSize.x = settings->maxWidth + frameX;
    if (settings->maxHeight > 0) info->ptMaxTrackSize.y = settings->maxHeight + frameY;
}

void OnNcActivate(HWND window, WPARAM wParam)
{
    WindowSettings* settings = SharedRunnerBlock_Get();
    if (wParam == TRUE && settings->focus == 0) {
        Trace("WM_NCACTIVATE when we don't have focus, forcing focus\n");
        // Set before SetFocus, which sends WM_SETFOCUS into this same window procedure before it
        // returns.
        settings->focus = 1;
        SetFocus(window);
    } else {
        Trace("WM_NCACTIVATE when we do already have focus\n");
    }
    // Only exclusive full screen asks for a display reset, and not while a switch is under way.
    // The request is just recorded here. This test runs on activation and deactivation alike.
    if (settings->fullscreen != 0 && settings->borderlessFullscreen == 0 && !WindowState_Get()->fullscreenSwitching) {
        ErrorConsole->Output("Trying to reset display as we're not in fullscreen\n");
        WindowState_Get()->displayChangeRequest = DISPLAY_CHANGE_RESET;
    }
}

void OnResize(WPARAM wParam)
{
    WindowState* settings = WindowState_Get();
    // Windows sends WM_SIZE before the display is set up too, and those sizes must not reach the
    // canvas.
    if (!settings->displayInitialised) {
        return;
    }
    RECT client = {};
    GetClientRect(Win32_GetMainWindow(), &client);
    if (Window_GetFullscreen()) {
        ErrorConsole->Output("TD_Size missed setting canvas width height to %d by %d wParam %d \n",
                             static_cast<int>(client.right), static_cast<int>(client.bottom),
                             static_cast<int>(wParam));
        return;
    }
    // A minimised window has an empty client area. It marks the canvas as -1 by -1 and asks for a
    // reset, whereas a real size such as 800 by 600 is stored and asks for a resize.
    if (client.right != 0 && client.bottom != 0) {
        settings->canvasWidth = client.right;
        settings->canvasHeight = client.bottom;
        ErrorConsole->Output("TD_Size setting canvas width height to %d by %d\n",
                             static_cast<int>(client.right), static_cast<int>(client.bottom));
        settings->displayChangeRequest = DISPLAY_CHANGE_RESIZE;
    } else {
        settings->canvasWidth = -1;
        settings->canvasHeight = -1;
        settings->displayChangeRequest = DISPLAY_CHANGE_RESET;
    }
}

// Posts the quit without destroying the window. Win32_ProcessMessages remembers the WM_QUIT, and
// the process's exit code comes from GameEnd_GetExitCode, not from the 0 given here.
void Quit()
{
    ReleaseConsole->Output("###game_end###254\n");
    PostQuitMessage(0);
}

// The messages whose handling ends in 0 without the default procedure; false for the others.
bool HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        ForEachKey(wParam, lParam, &DeliverKeyDown);
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        ForEachKey(wParam, lParam, &DeliverKeyUp);
        return true;
    case WM_CHAR:
        OnCharacter(wParam);
        return true;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
        OnButtonDown(message, wParam, lParam, window);
        return true;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP:
    // A button let go over the window's frame arrives as a non-client message. It counts as a
    // release too, or the button would stay held in the input layer and in captureCount.
    case WM_NCLBUTTONUP: case WM_NCRBUTTONUP: case WM_NCMBUTTONUP: case WM_NCXBUTTONUP:
        OnButtonUp(message, wParam, lParam);
        return true;
    case WM_MOUSEMOVE:
    case WM_DEVICECHANGE:
        // The shared handler also serves messages posted to the thread, so both routes have the
        // same effect.
        Win32_HandleThreadMessage(message, wParam, lParam);
        return true;
    case WM_MOUSEWHEEL:
        if (GET_WHEEL_DELTA_WPARAM(wParam) != 0) {
            Win32_HandleThreadMessage(message, wParam, lParam);
        }
        return true;
    default:
        return false;
    }
}

bool HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowSettings* settings = SharedRunnerBlock_Get();
    switch (message) {
    case WM_SIZE:
        // A direct call, not a post: the new size is handled before WM_SIZE returns. OnResize
        // reads the client area itself, so the message's own arguments are not needed.
        Win32_HandleThreadMessage(RUNNER_MSG_RESIZE, 0, 0);
        return true;
    case WM_ACTIVATE:
        Win32_HandleThreadMessage(message, wParam, lParam);
        if (settings->fullscreen != 0 && settings->borderlessFullscreen == 0) {
            // The low word holds the activation state and the high word the minimised flag, so
            // only the low word is compared. An exclusive full-screen window is minimised on
            // losing activation and restored on regaining it.
            ShowWindow(window, LOWORD(wParam) == WA_INACTIVE ? SW_MINIMIZE : SW_RESTORE);
        }
        return true;
    case WM_SETFOCUS:
        Trace("WM_SETFOCUS setting focus to true\n");
        settings->focus = 1;
        return true;
    case WM_KILLFOCUS:
        Trace("WM_KILLFOCUS setting focus to false\n");
        settings->focus = 0;
        FreeHeldPointers();
        return true;
    case WM_CLOSE:
        Quit();
        return true;
    case WM_ACTIVATEAPP:
        if (Tracing()) {
            ErrorConsole->Output(settings->focus != 0 ? "WM_ACTIVATEAPP when we do already have focus, setting it to %d\n"
                                                    : "WM_ACTIVATEAPP when we don't have focus, setting it to %d\n",
                                 wParam != 0 ? 1 : 0);
        }
        // Gaining and losing activation both clear the keyboard and mouse, so a key held while
        // switching programs does not stay down.
        Win32_HandleThreadMessage(message, wParam, lParam);
        settings->focus = wParam != 0 ? 1 : 0;
        return true;
    case WM_SIZING:
        g_Proc.sizing = true;
        return true;
    case WM_EXITSIZEMOVE:
        // WM_EXITSIZEMOVE also ends a plain move. The flag lets only a drag that changed the size
        // report RUNNER_MSG_SIZING_DONE.
        if (g_Proc.sizing) {
            g_Proc.sizing = false;
            Win32_HandleThreadMessage(RUNNER_MSG_SIZING_DONE, 0, 0);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

LRESULT CALLBACK Win32_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Alt+F4 goes to the default procedure, which closes the window.
    if (message == WM_SYSKEYDOWN && wParam == VK_F4) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The input handler is asked first, then the window handler. What either takes is answered
    // with 0 and never reaches the switch below or the default procedure.
    if (HandleInputMessage(window, message, wParam, lParam) ||
        HandleWindowMessage(window, message, wParam, lParam)) {
        return 0;
    }
    WindowState* settings = WindowState_Get();
    switch (message) {
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam internally, so they are masked off before the
        // comparison. Returning 0 even with the option off keeps the default menu handling away
        // from Alt+Enter.
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == ALT_ENTER_KEY) {
            if (settings->altEnterFullscreen) {
                Window_SetFullscreen(!Window_GetFullscreen());
            }
            return 0;
        }
        break;
    case WM_MENUCHAR:
        // Closes the menu, so an Alt combination that matches no menu item does not beep.
        return MAKELRESULT(0, MNC_CLOSE);
    case WM_DESTROY:
        PostMessageW(window, WM_QUIT, 0, 0);
        break;
    case WM_ERASEBKGND:
        // Non-zero tells Windows the background is done, so nothing is painted over the last
        // frame.
        return 1;
    case WM_SETCURSOR:
        // Outside the client area the default procedure picks the cursor, such as the sizing
        // arrows on the border. Inside it, a null cursor hides the pointer.
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(settings->showCursorOption ? Win32_GetCurrentCursor() : nullptr);
            return TRUE;
        }
        break;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(window, reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case WM_NCACTIVATE:
        OnNcActivate(window, wParam);
        break;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. When that is not this one, the count is
        // dropped so that later releases do not try to give up a capture already lost.
        if (reinterpret_cast<HWND>(lParam) != window) {
            g_Proc.captureCount = 0;
        }
        break;
    case WM_POINTERDOWN:
    case WM_POINTERUPDATE:
    case WM_POINTERUP:
        if (OnPointer(window, message, wParam, lParam)) {
            return 0;
        }
        break;
    case WM_IME_NOTIFY:
        if (wParam == IMN_OPENCANDIDATE) {
            Window_SetFullscreen(false);
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Reached directly from the window procedure and, for messages without a window, from
// Win32_ProcessMessages. A message with no case here is dropped.
void Win32_HandleThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowState* settings = WindowState_Get();
    switch (message) {
    case RUNNER_MSG_KEY_DOWN:
        // A posted key is passed as a fresh press, never as a repeat.
        IO_OnKeyDown(QueueCode(wParam), Modifiers(), false);
        break;
    case RUNNER_MSG_KEY_UP:
        IO_OnKeyUp(QueueCode(wParam), Modifiers());
        break;
    case RUNNER_MSG_MOUSE_DOWN:
        IO_OnMouseButtonDown(QueueCode(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case RUNNER_MSG_MOUSE_UP:
        IO_OnMouseButtonUp(QueueCode(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case RUNNER_MSG_RESIZE:
        OnResize(wParam);
        break;
    case RUNNER_MSG_SIZING_DONE: {
        settings->userResized = true;
        RECT client = {};
        GetClientRect(Win32_GetMainWindow(), &client);
        // The canvas is kept at 1 by 1 or more, so an empty client area does not give the -1 that
        // OnResize stores.
        settings->canvasWidth = client.right > 1 ? client.right : 1;
        settings->canvasHeight = client.bottom > 1 ? client.bottom : 1;
        settings->displayChangeRequest = DISPLAY_CHANGE_RESET;
        break;
    }
    case WM_DEVICECHANGE:
        Gamepad_Rescan();
        break;
    case WM_MOUSEMOVE:
        IO_SetWindowMousePosition(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_MOUSEWHEEL: {
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        // The delta keeps its fraction while the wheel event fires once per message: 240 gives 2.0
        // and one wheel-up, and 60 gives 0.5 and also one wheel-up.
        IO_SetWindowWheelDelta(0.0f, static_cast<float>(delta) / WHEEL_NOTCH);
        if (delta > 0) {
            IO_OnMouseWheelUp();
        } else if (delta < 0) {
            IO_OnMouseWheelDown();
        }
        break;
    }
    case WM_CHAR:
        OnCharacter(wParam);
        break;
    case WM_ACTIVATE:
        Gamepad_OnActivationChanged();
        // The pause is raised only for a plain deactivation: the minimised flag is clear and no
        // other window's handle came with the message.
        if (wParam == 0 && lParam == 0) {
            if (Tracing()) ErrorConsole->Output("WM_ACTIVATE called with wParam %d raising pause event\n", 0);
            PauseEvent_Raise();
        } else if (Tracing()) {
            ErrorConsole->Output("WM_ACTIVATE called with wParam %d being ignored\n", static_cast<int>(wParam));
        }
        break;
    case WM_CLOSE:
        Quit();
        break;
    case WM_ACTIVATEAPP:
        IO_ClearKeyboard();
        IO_ClearMouseDevice(0);
        break;
    default:
        break;
    }
}

void Win32_SetTraceWindowMessages(bool on)
{
    g_Proc.trace = on;
}

void WindowProc_Reset()
{
    // Trace goes back to off as well, so tracing has to be switched on again after a reset. A
    // capture still held is not released here.
    g_Proc = WindowProcState();
}
