// The input layer's frame entries: the keyboard and mouse event passes, the event performers, and the joystick and pause passes.
#pragma once

#include "Files/IO/IO_Main.h"

#include <cstdint>

// Mouse-event subtypes of the passes (left, right and middle follow each first value).
constexpr int32_t IO_MOUSE_EVENT_BUTTON = 0;
constexpr int32_t IO_MOUSE_EVENT_NO_BUTTON = 3;
constexpr int32_t IO_MOUSE_EVENT_PRESSED = 4;
constexpr int32_t IO_MOUSE_EVENT_RELEASED = 7;
constexpr int32_t IO_MOUSE_EVENT_ENTER = 10;
constexpr int32_t IO_MOUSE_EVENT_LEAVE = 11;
constexpr int32_t IO_MOUSE_EVENT_GLOBAL_BUTTON = 50;
constexpr int32_t IO_MOUSE_EVENT_GLOBAL_PRESSED = 53;
constexpr int32_t IO_MOUSE_EVENT_GLOBAL_RELEASED = 56;
constexpr int32_t IO_MOUSE_EVENT_WHEEL_UP = 60;
constexpr int32_t IO_MOUSE_EVENT_WHEEL_DOWN = 61;

// Keyboard, key-press and key-release events: keys 8-255, then the no-key / any-key subtypes.
void IO_KeyboardEventPass();
// Gestures, button, enter/leave and wheel events.
void IO_MouseEventPass();
// Updates every mouse-enter/leave instance's under-the-mouse state and raises enter and leave.
void IO_MouseEnterLeavePass();

// Performs the event for every instance of every object that defines it (fresh pass stamp; skips
// deactivated, destroyed and newer instances).
void IO_PerformMouseEventAll(int32_t subtype);
void IO_PerformKeyboardEvent(int32_t key);
void IO_PerformKeyPressEvent(int32_t key);
void IO_PerformKeyReleaseEvent(int32_t key);
// The same for the instances under the mouse point of the current pass.
void IO_PerformMouseEventUnderMouse(int32_t subtype);
// A room position made relative to the view that holds device 0 (x, y in and out).
void IO_GetViewRelativeMouse(float* x, float* y);

void IO_PerformJoystickEvents();
// Takes a raised pause: paused for this frame, unpaused in the next (defined with the pause state).
void PauseEvent_Update();
