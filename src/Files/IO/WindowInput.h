// The window side of keyboard and mouse input: what the window procedure records between two frames.
#pragma once

#include "Files/IO/Window/RawMouse.h"

#include <cstdint>

// Keys are virtual-key codes 0-255; mouse buttons 1 (left) to 5 (second extra button).
constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_BUTTONS = 5;

// Window-side handlers, called by the window procedure on the main thread.
// modifiers: shift 1, alt 2, ctrl 4 (not used by the input layer). repeat: an auto-repeated key down.
void IO_OnKeyDown(int key, int modifiers, bool repeat);
void IO_OnKeyUp(int key, int modifiers);
// One UTF-16 code unit of typed text.
void IO_OnCharacter(int codeUnit);
void IO_OnMouseButtonDown(int button, int x, int y);
void IO_OnMouseButtonUp(int button, int x, int y);
void IO_OnMouseWheelUp();
void IO_OnMouseWheelDown();
// The mouse position in window-client pixels and the wheel amount (in notches) of the last message.
void IO_SetWindowMousePosition(int x, int y);
void IO_SetWindowWheelDelta(float deltaX, float deltaY);
// A touch contact in pointer slot 0-9: its position and whether it is down.
void IO_SetDevicePointer(int device, int x, int y, bool down);

// Clears, on activation changes.
void IO_ClearKeyboard();
void IO_ClearMouseDevice(int device);

// The double-click switch of device_mouse_dbclick_enable, read by the window procedure (off at start).
void IO_SetDoubleClickEnabled(bool enabled);
bool IO_DoubleClickEnabled();

// Start-up and end of a run: the window side starts empty.
void IO_Init();
void IO_EndRun();

// Window-side reads (for the per-frame update and tests); out-of-range gives 0.
bool IO_WindowKeyDown(int key);
bool IO_WindowKeyPressed(int key);
bool IO_WindowKeyReleased(int key);
int IO_WindowCurrentKey();
int IO_WindowLastChar();
bool IO_WindowMouseDown(int button);
bool IO_WindowMouseReleased(int button);
bool IO_WindowWheelUp();
bool IO_WindowWheelDown();
float IO_WindowWheelDeltaY();
int IO_WindowMouseX();
int IO_WindowMouseY();
bool IO_DeviceDown(int device);
int IO_DeviceX(int device);
int IO_DeviceY(int device);
