// The window side of keyboard and mouse input.
#include "Files/IO/WindowInput.h"

#include "Files/IO/PointerTable.h"

#include <cstring>

namespace {

// The down arrays follow the current state, while keyPressed, keyReleased and the wheel flags stay
// set until a clear call, so short events are not lost between updates. Mouse buttons are numbered
// from 1 and stored at button - 1.
struct WindowInputState {
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    int lastKey;
    int currentKey;
    int fallbackKey;
    int lastChar;
    uint8_t mouseDown[IO_MOUSE_BUTTONS];
    uint8_t mousePressed[IO_MOUSE_BUTTONS];
    uint8_t mouseReleased[IO_MOUSE_BUTTONS];
    int mouseButton;
    int mouseLastButton;
    bool wheelUp;
    bool wheelDown;
    float wheelDeltaX;
    float wheelDeltaY;
    int mouseX;
    int mouseY;
    uint32_t deviceButtons[IO_DEVICE_COUNT];
    int deviceX[IO_DEVICE_COUNT];
    int deviceY[IO_DEVICE_COUNT];
};

WindowInputState g_Window = {};

bool ValidKey(int key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}

bool ValidButton(int button)
{
    return button >= 1 && button <= IO_MOUSE_BUTTONS;
}

bool ValidDevice(int device)
{
    return device >= 0 && device < IO_DEVICE_COUNT;
}

// The first of pointer slots 0-9 that the left button opened (id 0, in use), or -1.
int MouseSlot()
{
    for (int slot = 0; slot < IO_DEVICE_COUNT; ++slot) {
        const PointerSlot& entry = PointerTable_Get()[slot];
        if (entry.pointerId == 0 && (entry.state & POINTER_IN_USE) != 0) {
            return slot;
        }
    }
    return -1;
}

}  // namespace

void IO_OnKeyDown(int key, int, bool repeat)
{
    if (!ValidKey(key)) {
        return;
    }
    // Remembers one earlier key. Pressing 65 and then 66 leaves 66 current and 65 as the fallback,
    // which IO_OnKeyUp may bring back.
    g_Window.fallbackKey = g_Window.currentKey;
    g_Window.currentKey = key;
    g_Window.lastKey = key;
    // An auto-repeated key down never gives a second "pressed".
    if (g_Window.keyDown[key] != 1 && !repeat) {
        g_Window.keyPressed[key] = 1;
    }
    g_Window.keyDown[key] = 1;
}

// Releasing the current key makes the fallback current if it is still held, else 0. With 65 held
// and 66 released, 65 is current again. Releasing a key that is not current leaves the current one
// alone.
void IO_OnKeyUp(int key, int)
{
    if (!ValidKey(key)) {
        return;
    }
    if (key == g_Window.currentKey) {
        bool fallbackHeld = ValidKey(g_Window.fallbackKey) && g_Window.keyDown[g_Window.fallbackKey] == 1;
        g_Window.currentKey = fallbackHeld && g_Window.fallbackKey != key ? g_Window.fallbackKey : 0;
    }
    // A key up without a recorded key down, such as after IO_ClearKeyboard, gives no "released".
    if (g_Window.keyDown[key] != 0) {
        g_Window.keyDown[key] = 0;
        g_Window.keyReleased[key] = 1;
    }
}

void IO_OnCharacter(int codeUnit)
{
    // The keyboard string belongs to the input layer's later part; the last character is kept here.
    g_Window.lastChar = codeUnit;
}

void IO_OnMouseButtonDown(int button, int x, int y)
{
    if (!ValidButton(button)) {
        return;
    }
    g_Window.mouseLastButton = button;
    g_Window.mouseButton = button;
    // A second button down without a button up between them gives no new "pressed".
    if (g_Window.mouseDown[button - 1] == 0) {
        g_Window.mousePressed[button - 1] = 1;
    }
    g_Window.mouseDown[button - 1] = 1;
    // Only the left button also acts as a pointer contact.
    if (button != 1) {
        return;
    }
    // Takes the first free slot. When all ten are in use, the press still counts as a mouse button
    // but opens no pointer.
    for (int slot = 0; slot < IO_DEVICE_COUNT; ++slot) {
        PointerSlot& entry = PointerTable_Get()[slot];
        if ((entry.state & POINTER_IN_USE) == 0) {
            entry = {POINTER_STATE_DOWN, x, y, 0, 0};
            g_Window.deviceButtons[slot] = 1;
            return;
        }
    }
}

// Unlike a key up, this also withdraws a "pressed" that has not been cleared yet, and it sets
// "released" even when no button down was recorded.
void IO_OnMouseButtonUp(int button, int x, int y)
{
    if (!ValidButton(button)) {
        return;
    }
    g_Window.mouseButton = 0;
    g_Window.mouseDown[button - 1] = 0;
    g_Window.mousePressed[button - 1] = 0;
    g_Window.mouseReleased[button - 1] = 1;
    if (button != 1) {
        return;
    }
    // Looks the slot up again, because the press took whichever one was free; -1 means the press
    // opened none. The freed slot keeps the release position.
    int slot = MouseSlot();
    if (slot >= 0) {
        PointerTable_Get()[slot] = {POINTER_STATE_FREE, x, y, 0, 0};
        g_Window.deviceButtons[slot] = 0;
    }
}

// Stays set until IO_ClearMouseDevice(0) or IO_Init, so several notches before a clear count as
// one.
void IO_OnMouseWheelUp()
{
    g_Window.wheelUp = true;
}

void IO_OnMouseWheelDown()
{
    g_Window.wheelDown = true;
}

void IO_SetWindowMousePosition(int x, int y)
{
    g_Window.mouseX = x;
    g_Window.mouseY = y;
}

void IO_SetWindowWheelDelta(float deltaX, float deltaY)
{
    g_Window.wheelDeltaX = deltaX;
    g_Window.wheelDeltaY = deltaY;
}

// Replaces all of the device's button bits, leaving only bit 0 for contact.
void IO_SetDevicePointer(int device, int x, int y, bool down)
{
    if (!ValidDevice(device)) {
        return;
    }
    g_Window.deviceX[device] = x;
    g_Window.deviceY[device] = y;
    g_Window.deviceButtons[device] = down ? 1u : 0u;
}

// Forgets held keys too: a later auto-repeat marks such a key down again without a "pressed".
// fallbackKey can stay, because no key is down for IO_OnKeyUp to return to and the next key down
// overwrites it.
void IO_ClearKeyboard()
{
    g_Window.lastKey = 0;
    g_Window.currentKey = 0;
    g_Window.lastChar = 0;
    std::memset(g_Window.keyDown, 0, sizeof g_Window.keyDown);
    std::memset(g_Window.keyPressed, 0, sizeof g_Window.keyPressed);
    std::memset(g_Window.keyReleased, 0, sizeof g_Window.keyReleased);
}

void IO_ClearMouseDevice(int device)
{
    if (!ValidDevice(device)) {
        return;
    }
    // The button arrays and wheel flags belong to device 0 alone; other devices only lose their
    // button bits. Positions and wheel deltas are kept for every device.
    if (device == 0) {
        g_Window.mouseLastButton = 0;
        g_Window.mouseButton = 0;
        std::memset(g_Window.mouseDown, 0, sizeof g_Window.mouseDown);
        std::memset(g_Window.mousePressed, 0, sizeof g_Window.mousePressed);
        std::memset(g_Window.mouseReleased, 0, sizeof g_Window.mouseReleased);
        g_Window.wheelUp = false;
        g_Window.wheelDown = false;
    }
    g_Window.deviceButtons[device] = 0;
}

// Resets this file's record only; slots in the pointer table stay as they are.
void IO_Init()
{
    g_Window = {};
}

void IO_EndRun()
{
}

bool IO_WindowKeyDown(int key)
{
    return ValidKey(key) && g_Window.keyDown[key] != 0;
}

bool IO_WindowKeyPressed(int key)
{
    return ValidKey(key) && g_Window.keyPressed[key] != 0;
}

bool IO_WindowKeyReleased(int key)
{
    return ValidKey(key) && g_Window.keyReleased[key] != 0;
}

// 0 when no key is current.
int IO_WindowCurrentKey()
{
    return g_Window.currentKey;
}

int IO_WindowLastChar()
{
    return g_Window.lastChar;
}

bool IO_WindowMouseDown(int button)
{
    return ValidButton(button) && g_Window.mouseDown[button - 1] != 0;
}

bool IO_WindowMouseReleased(int button)
{
    return ValidButton(button) && g_Window.mouseReleased[button - 1] != 0;
}

// Reading does not clear the flag, so repeated calls agree until the next clear.
bool IO_WindowWheelUp()
{
    return g_Window.wheelUp;
}

bool IO_WindowWheelDown()
{
    return g_Window.wheelDown;
}

float IO_WindowWheelDeltaY()
{
    return g_Window.wheelDeltaY;
}

int IO_WindowMouseX()
{
    return g_Window.mouseX;
}

int IO_WindowMouseY()
{
    return g_Window.mouseY;
}

// Tests bit 0, which both the left button and IO_SetDevicePointer set.
bool IO_DeviceDown(int device)
{
    return ValidDevice(device) && (g_Window.deviceButtons[device] & 1u) != 0;
}

// The position last given to IO_SetDevicePointer; left-button presses change the pointer table and
// not this value.
int IO_DeviceX(int device)
{
    return ValidDevice(device) ? g_Window.deviceX[device] : 0;
}

int IO_DeviceY(int device)
{
    return ValidDevice(device) ? g_Window.deviceY[device] : 0;
}
