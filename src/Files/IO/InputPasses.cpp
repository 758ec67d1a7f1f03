// The keyboard and mouse event passes: input state turned into object events on the instances of the running room.
#include "Files/IO/InputPasses.h"

#include "Files/Code/Script.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/GamepadJoystick.h"
#include "Files/IO/Gestures.h"
#include "Files/IO/PointHelpers.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/EventLists.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"

namespace {

// Key codes 0-7 raise no key events.
constexpr int kFirstEventKey = 8;
// The three buttons with mouse events: left, right, middle.
constexpr int kEventButtons = 3;
// Instances the input passes never reach.
constexpr uint32_t kSkipFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED;
// Bits of mouseOverState.
constexpr uint16_t kOver = 1;
// Exactly one of kOver and kNotOver is set by UpdateOverState.
constexpr uint16_t kNotOver = 2;
// The two changed bits are kOver and kNotOver shifted up by two, which is why UpdateOverState
// multiplies by 4.
constexpr uint16_t kOverChanged = 4;
constexpr uint16_t kNotOverChanged = 8;

// The mouse positions of the running pass, taken at its start.
struct MousePass {
    float roomX;
    float roomY;
    int windowX;
    int windowY;
};

// Refreshed by IO_MouseEventPass alone; a direct call of IO_MouseEnterLeavePass or
// IO_PerformMouseEventUnderMouse tests against the positions of the last pass.
MousePass g_Pass = {};

void TakePassPositions()
{
    g_Pass.roomX = Window_GetMouseRoomX(0);
    g_Pass.roomY = Window_GetMouseRoomY(0);
    g_Pass.windowX = IO_GetRawMouseX(0);
    g_Pass.windowY = IO_GetRawMouseY(0);
}

// The stamp is taken before the walk, so instances created by the events performed here are newer
// than it and are left out.
void PerformListed(int32_t type, int32_t subtype)
{
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(type, subtype, stamp, kSkipFlags,
                      [&](CInstance* instance) { PerformEventGuarded(instance, instance, type, subtype); });
}

// The mouse point an instance is tested at, by the kind of layer it is on.
bool UnderMouse(CInstance* instance)
{
    float x = g_Pass.roomX;
    float y = g_Pass.roomY;
    // This flag is tested first, so an instance that carries both flags is tested at the GUI
    // position and not at the view-relative one.
    if (instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER_KIND4)) {
        const float wx = static_cast<float>(g_Pass.windowX);
        const float wy = static_cast<float>(g_Pass.windowY);
        x = GUI_WindowToGUIX(wx, wy);
        y = GUI_WindowToGUIY(wx, wy);
    } else if (instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER)) {
        // x and y go in as the room position, since the callee either subtracts the camera's
        // position from them or replaces them.
        IO_GetViewRelativeMouse(&x, &y);
    }
    return instance->CollisionPoint(x, y, true);
}

void PerformForButton(int32_t underSubtype, int32_t globalSubtype)
{
    IO_PerformMouseEventUnderMouse(underSubtype);
    IO_PerformMouseEventAll(globalSubtype);
}

// Order matters to game code: presses of all three buttons, then held buttons or the no-button
// event, then releases. The flags are asked for again in each loop. With n = 1 a press raises
// subtype 5 under the mouse and then 54 globally.
void ButtonEvents()
{
    for (int n = 0; n < kEventButtons; ++n) {
        if (IO_MouseButtonPressed(n + 1, 0)) {
            PerformForButton(IO_MOUSE_EVENT_PRESSED + n, IO_MOUSE_EVENT_GLOBAL_PRESSED + n);
        }
    }
    bool anyHeld = false;
    for (int n = 0; n < kEventButtons; ++n) {
        // A button pressed this frame counts as held even if it is already up again, so a very
        // short click still gets its held event.
        if (IO_MouseButtonDown(n + 1, 0) || IO_MouseButtonPressed(n + 1, 0)) {
            anyHeld = true;
            PerformForButton(IO_MOUSE_EVENT_BUTTON + n, IO_MOUSE_EVENT_GLOBAL_BUTTON + n);
        }
    }
    // This event has no global counterpart. It comes before the release events, so a button that
    // is up again with its released flag set can give both in one frame.
    if (!anyHeld) {
        IO_PerformMouseEventUnderMouse(IO_MOUSE_EVENT_NO_BUTTON);
    }
    for (int n = 0; n < kEventButtons; ++n) {
        if (IO_MouseButtonReleased(n + 1, 0)) {
            PerformForButton(IO_MOUSE_EVENT_RELEASED + n, IO_MOUSE_EVENT_GLOBAL_RELEASED + n);
        }
    }
}

// Works out the new state without running events. The state's low two bits from the previous pass
// are compared with the new ones, and the difference goes into the changed bits.
void UpdateOverState(int32_t subtype, uint64_t stamp)
{
    Run_ForEachListed(EVENT_MOUSE, subtype, stamp, kSkipFlags, [stamp](CInstance* instance) {
        // An instance listed for both enter and leave is visited twice with one stamp. A second
        // update would compare the new state with itself and wipe the changed bits: 13 would
        // become 1 and the enter event would be lost.
        if (instance->mouseOverPass == stamp + 1) {
            return;
        }
        // The stamp is stored plus one, so that a field still at 0 does not match a pass whose
        // stamp is 0.
        instance->mouseOverPass = stamp + 1;
        const uint16_t over = UnderMouse(instance) ? kOver : kNotOver;
        // From not over (2) to over (1): (2 ^ 1) * 4 + 1 = 13, which holds both enter bits (5) but
        // not both leave bits (10). From over to not over gives 14, which holds 10 but not 5. An
        // unchanged state gives 1 or 2 and raises nothing. From 0 the result is 5 or 10, so the
        // first pass raises an event too.
        instance->mouseOverState = static_cast<uint16_t>(((instance->mouseOverState & 3) ^ over) * 4 + over);
    });
}

void PerformWhenState(int32_t subtype, uint16_t bits)
{
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_MOUSE, subtype, stamp, kSkipFlags, [&](CInstance* instance) {
        // Both bits are needed: a change in either direction sets both changed bits, and the low
        // bit tells which direction it was.
        if ((instance->mouseOverState & bits) == bits) {
            PerformEventGuarded(instance, instance, EVENT_MOUSE, subtype);
        }
    });
}

}  // namespace

void IO_PerformMouseEventAll(int32_t subtype)
{
    PerformListed(EVENT_MOUSE, subtype);
}

void IO_PerformKeyboardEvent(int32_t key)
{
    PerformListed(EVENT_KEYBOARD, key);
}

void IO_PerformKeyPressEvent(int32_t key)
{
    PerformListed(EVENT_KEY_PRESS, key);
}

void IO_PerformKeyReleaseEvent(int32_t key)
{
    PerformListed(EVENT_KEY_RELEASE, key);
}

void IO_PerformMouseEventUnderMouse(int32_t subtype)
{
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_MOUSE, subtype, stamp, kSkipFlags, [subtype](CInstance* instance) {
        if (UnderMouse(instance)) {
            PerformEventGuarded(instance, instance, EVENT_MOUSE, subtype);
        }
    });
}

// Takes the window position live from device 0, not from the running pass. With views on and a
// camera found, a room x of 500 and a camera view x of 320 give 180.
void IO_GetViewRelativeMouse(float* x, float* y)
{
    const int windowX = IO_GetRawMouseX(0);
    const int windowY = IO_GetRawMouseY(0);
    const CRoom* room = Run_CurrentRoom;
    if (room != nullptr && room->viewsEnabled) {
        float roomX = 0.0f;
        float roomY = 0.0f;
        const int view = Window_FindRoomViewAt(windowX, windowY, &roomX, &roomY, false);
        const WindowViewPort* port = Window_GetViewPort(view);
        // Having no port for the view is handled like having no camera: the code falls through to
        // the plain conversion below.
        CCamera* camera = port != nullptr ? g_CameraManager.GetCamera(port->cameraId) : nullptr;
        if (camera != nullptr) {
            *x -= camera->GetViewX();
            *y -= camera->GetViewY();
            return;
        }
    }
    // Without a view camera the incoming x and y are not used but overwritten with the converted
    // window position.
    Window_ToRoomCoords(windowX, windowY, x, y, false);
}

void IO_KeyboardEventPass()
{
    // The no-key and any-key events are skipped as well, not just those of single keys.
    if (DebugOverlay_WantsKeyboard()) {
        return;
    }
    // The overrides start the totals, so playback can raise the any-key events without any single
    // key being set. A pressed override counts as held too.
    bool anyHeld = IO_AnyKeyHeld() || IO_AnyKeyPressed();
    bool anyPressed = IO_AnyKeyPressed();
    bool anyReleased = IO_AnyKeyReleased();
    // Only the keys with a flag set are visited, in key order: most frames have none or one.
    for (int key = IO_NextActiveKey(kFirstEventKey); key < IO_KEY_COUNT; key = IO_NextActiveKey(key + 1)) {
        // Read once before the events, so a keyboard event that clears the key does not suppress
        // its key-press event.
        const bool pressed = IO_KeyPressed(key);
        if (IO_KeyDown(key) || pressed) {
            anyHeld = true;
            IO_PerformKeyboardEvent(key);
            if (pressed) {
                anyPressed = true;
                IO_PerformKeyPressEvent(key);
            }
        }
        if (IO_KeyReleased(key)) {
            IO_PerformKeyReleaseEvent(key);
            anyReleased = true;
        }
    }
    // Each of the three kinds gets one closing event, 1 for any key or 0 for none. With key 65
    // merely held on: keyboard 65, then keyboard 1, key press 0 and key release 0.
    IO_PerformKeyboardEvent(anyHeld ? 1 : 0);
    IO_PerformKeyPressEvent(anyPressed ? 1 : 0);
    IO_PerformKeyReleaseEvent(anyReleased ? 1 : 0);
}

void IO_MouseEventPass()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_HANDLE_MOUSE);
    // While the overlay has the mouse, the enter/leave states are not updated either, so a move
    // made meanwhile shows up as a change in the next pass that runs.
    if (!DebugOverlay_WantsMouse()) {
        Gesture_Update();
        // Has to come before the button and enter/leave events, which test instances against these
        // positions.
        TakePassPositions();
        ButtonEvents();
        IO_MouseEnterLeavePass();
        if (IO_MouseWheelUp(0)) {
            IO_PerformMouseEventAll(IO_MOUSE_EVENT_WHEEL_UP);
        }
        if (IO_MouseWheelDown(0)) {
            IO_PerformMouseEventAll(IO_MOUSE_EVENT_WHEEL_DOWN);
        }
    }
}

void IO_MouseEnterLeavePass()
{
    // One stamp is shared by both updates so that UpdateOverState can recognise an instance it has
    // already handled. All states are settled before the first event runs, so an event that moves
    // instances cannot alter who enters or leaves in this pass.
    const uint64_t stamp = Run_TakePassStamp();
    UpdateOverState(IO_MOUSE_EVENT_ENTER, stamp);
    UpdateOverState(IO_MOUSE_EVENT_LEAVE, stamp);
    PerformWhenState(IO_MOUSE_EVENT_ENTER, kOver | kOverChanged);
    PerformWhenState(IO_MOUSE_EVENT_LEAVE, kNotOver | kNotOverChanged);
}

void IO_PerformJoystickEvents()
{
    Joystick_Update();
}
