// RawMouse: pointer device positions and the mouse lock, kept apart from the input passes that fill them.
#include "Files/IO/Window/RawMouse.h"

#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/Window/WindowState.h"

namespace {

struct RawMouseState {
    int deviceX[IO_DEVICE_COUNT];
    int deviceY[IO_DEVICE_COUNT];
    bool locked;
    int deltaX;
    int deltaY;
    int previousX;
    int previousY;
    int lockSettleFrames;
};

RawMouseState g_Mouse = {};

bool ValidDevice(int device)
{
    return device >= 0 && device < IO_DEVICE_COUNT;
}

}  // namespace

int IO_GetDeviceX(int device)
{
    return ValidDevice(device) ? g_Mouse.deviceX[device] : 0;
}

int IO_GetDeviceY(int device)
{
    return ValidDevice(device) ? g_Mouse.deviceY[device] : 0;
}

int IO_GetRawMouseX(int device)
{
    return IO_GetDeviceX(device);
}

int IO_GetRawMouseY(int device)
{
    return IO_GetDeviceY(device);
}

void RawMouse_SetDevice(int device, int x, int y)
{
    if (ValidDevice(device)) {
        g_Mouse.deviceX[device] = x;
        g_Mouse.deviceY[device] = y;
    }
}

bool IO_GetMouseLocked()
{
    return g_Mouse.locked;
}

// Restarts the settling count on each call, even when the state stays the same; the count only
// runs down while locked.
void IO_SetMouseLockState(bool locked)
{
    g_Mouse.locked = locked;
    g_Mouse.lockSettleFrames = IO_LOCK_SETTLE_FRAMES;
}

int IO_GetMouseDeltaX()
{
    return g_Mouse.deltaX;
}

int IO_GetMouseDeltaY()
{
    return g_Mouse.deltaY;
}

// While locked, deltas are measured from the centre of the client area: at 1280 by 720 the centre
// is 640, 360, so a mouse at 650, 355 gives 10, -5. Unlocked, they are measured from the previous
// call's position.
void RawMouse_UpdateLock(int mouseX, int mouseY)
{
    if (g_Mouse.locked) {
        const WindowSettings* block = SharedRunnerBlock_Get();
        int halfWidth = block->clientWidth / 2;
        int halfHeight = block->clientHeight / 2;
        if (g_Mouse.lockSettleFrames > 0) {
            --g_Mouse.lockSettleFrames;
            // The cursor may not have reached the centre yet, and its distance would read as a
            // jump.
            g_Mouse.deltaX = g_Mouse.deltaY = 0;
        } else {
            g_Mouse.deltaX = mouseX - halfWidth;
            g_Mouse.deltaY = mouseY - halfHeight;
        }
        Window_SetMousePosition(halfWidth, halfHeight);
    } else {
        g_Mouse.deltaX = mouseX - g_Mouse.previousX;
        g_Mouse.deltaY = mouseY - g_Mouse.previousY;
    }
    // Kept up to date while locked too, so the first unlocked delta starts from the last position
    // passed in and not from one before the lock.
    g_Mouse.previousX = mouseX;
    g_Mouse.previousY = mouseY;
}

void RawMouse_Reset()
{
    g_Mouse = {};
}
