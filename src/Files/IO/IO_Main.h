// The game side of keyboard and mouse input: the per-frame update, reads and writes, clears and the key map (the mouse lock: RawMouse.h).
#pragma once

#include "Files/IO/WindowInput.h"

#include <cstdint>

// The keyboard string holds at most this many characters (plus a terminator cell).
constexpr int IO_KEYBOARD_STRING_MAX = 1024;

// Once per frame, first in the frame: takes the window side over into the game side.
void IO_Update();
// The window side into the game side (part of IO_Update).
void IO_PollWindowInput();
// Shutdown of the input layer: runs the end listener first.
void IO_End();
// Told at the input layer's shutdown (the key injection of the input built-ins releases its keys); null: none.
using IoEndListener = void (*)();
void IO_SetEndListener(IoEndListener listener);

// Game-side reads; out-of-range keys, buttons and devices give 0 / false.
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
// The first key from `from` on that is down, pressed or released; IO_KEY_COUNT when none is (the
// keyboard pass visits only these keys).
int IO_NextActiveKey(int from);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
int IO_GetMouseButton(int device);
int IO_GetMouseLastButton(int device);
bool IO_MouseWheelUp(int device);
bool IO_MouseWheelDown(int device);
float IO_GetMouseWheelDeltaX(int device);
float IO_GetMouseWheelDeltaY(int device);
int IO_GetLastKey();
int IO_GetCurrentKey();
int IO_GetLastChar();
int IO_GetMouseX();
int IO_GetMouseY();
uint32_t IO_GetUpdateCount();
// The mapped code of a key 0-255; any other code comes back unchanged.
int IO_GetKeyMap(int key);
// The keyboard string as UTF-8; the next call overwrites the buffer.
const char* IO_GetKeyboardString();
// Cells before the first 0 cell.
int UTF32_StrLen(const uint32_t* cells);

// Game-side writes.
void IO_SetMouseButton(int button, int device);
void IO_SetMouseLastButton(int button, int device);
void IO_SetLastKey(int key);
void IO_SetCurrentKey(int key);
// An 8-bit character, stored sign-extended on both sides.
void IO_SetLastChar(int character);
// UTF-8 text, null for the empty string; at most IO_KEYBOARD_STRING_MAX characters are kept.
void IO_SetKeyboardString(const char* text);
void IO_SetKeyMap(int key, int code);
void IO_ResetKeyMap();

// One frame of the "-record"/"-playback" file: the game side's keyboard and mouse, little-endian, field by field.
constexpr int IO_FRAME_BYTES = 5138;
// Packs the game side into frame (IO_FRAME_BYTES bytes).
void IO_WriteFrame(uint8_t* frame);
// Applies a whole frame to the game side; the keyboard string comes out terminated and holding only
// valid code points.
void IO_ReadFrame(const uint8_t* frame);

// The debug-input recorder's view of one pointer device's game side.
struct IoDeviceRecord {
    int32_t lastButton;
    int32_t button;
    uint8_t down[IO_MOUSE_BUTTONS];
    uint8_t released[IO_MOUSE_BUTTONS];
    uint8_t pressed[IO_MOUSE_BUTTONS];
    uint8_t wheelUp;
    uint8_t wheelDown;
};
// Device 0-9 (asserted).
void IO_GetDeviceRecord(int device, IoDeviceRecord* out);
void IO_SetDeviceRecord(int device, const IoDeviceRecord& in);

// The recorder's view of the game-side keyboard, the any-key overrides included.
struct IoKeyboardRecord {
    int32_t lastKey;
    int32_t currentKey;
    int32_t lastChar;
    uint8_t down[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    bool anyKeyPressed;
    bool anyKeyReleased;
    bool anyKeyHeld;
};
void IO_GetKeyboardRecord(IoKeyboardRecord* out);
void IO_SetKeyboardRecord(const IoKeyboardRecord& in);

// The keyboard string's shared length (0 .. IO_KEYBOARD_STRING_MAX) and a game-side cell below it.
int IO_GetKeyboardStringLength();
uint32_t IO_GetKeyboardCell(int index);
// Replayed typing on the window side, seen by the game side at the next poll: a negative change
// shortens the string (not below empty); count characters are added as typing adds them (the same
// cut-back when the string is full; invalid code points become U+FFFD).
void IO_ReplayKeyboardChange(int change, const uint32_t* characters, int count);

// The virtual keys' game-side writes: a key's held state set with its one-frame flags OR-ed in, and a
// device's button flags OR-ed in (never cleared). Keys outside 0-255, buttons outside 1-5 and devices
// outside 0-9 are ignored.
void IO_SetGameKeyFlags(int key, bool down, bool pressed, bool released);
void IO_OrMouseButtonFlags(int button, int device, bool down, bool pressed, bool released);

// Clears (IO_Clear itself goes through the routine IO_Init installs, Files/IO/InputClear.h).
void IO_ClearKey(int key);
void IO_ClearMouseButton(int button, int device);


// The overrides of the keyboard event pass (set only by debug-input playback).
bool IO_AnyKeyHeld();
bool IO_AnyKeyPressed();
bool IO_AnyKeyReleased();

// The input level's one reset for tests: everything back to the state before IO_Init, the pointer
// table included.
void IO_ResetForTest();
