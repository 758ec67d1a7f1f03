// RawMouse: each pointer device's window-pixel position and the mouse lock with its per-frame deltas, below the input passes.
#pragma once

// Pointer devices 0-9: 0 the system mouse, 1-9 touch contacts in pointer slots 1-9.
constexpr int IO_DEVICE_COUNT = 10;
// Frames the mouse-lock deltas stay 0 after the lock changes, while the cursor is re-centred.
constexpr int IO_LOCK_SETTLE_FRAMES = 10;

// The window-pixel position of pointer device 0-9 as the last update took it; 0 for any other device.
int IO_GetDeviceX(int device);
int IO_GetDeviceY(int device);
int IO_GetRawMouseX(int device);
int IO_GetRawMouseY(int device);
// Set by the input passes (devices outside 0-9 are ignored).
void RawMouse_SetDevice(int device, int x, int y);

// The mouse lock: while locked the update re-centres the cursor and reports the movement as deltas.
bool IO_GetMouseLocked();
void IO_SetMouseLockState(bool locked);
int IO_GetMouseDeltaX();
int IO_GetMouseDeltaY();
// Once per frame, with the game-side mouse position: the deltas, and the cursor re-centred while locked.
void RawMouse_UpdateLock(int mouseX, int mouseY);

// Every position 0, unlocked, no deltas.
void RawMouse_Reset();
