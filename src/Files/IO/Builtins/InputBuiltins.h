// The platform-bound keyboard and mouse built-ins: direct key state, num lock, injected keys, the mouse-button tests and the input-method switch.
#pragma once

#include "Files/Code/Script.h"

// Key codes that can be injected and that "any key" asks the system about.
constexpr int IO_INJECT_FIRST_KEY = 1;
constexpr int IO_INJECT_LAST_KEY = 254;
constexpr int IO_DIRECT_ANY_FIRST_KEY = 8;

BUILTIN_FUNCTION(F_KeyboardCheckDirect);
BUILTIN_FUNCTION(F_KeyboardGetNumlock);
BUILTIN_FUNCTION(F_KeyboardSetNumlock);
BUILTIN_FUNCTION(F_KeyboardKeyPress);
BUILTIN_FUNCTION(F_KeyboardKeyRelease);
BUILTIN_FUNCTION(F_MouseCheckButton);
BUILTIN_FUNCTION(F_MouseCheckButtonPressed);
BUILTIN_FUNCTION(F_MouseCheckButtonReleased);
BUILTIN_FUNCTION(F_KeyboardVirtualShow);
BUILTIN_FUNCTION(F_KeyboardVirtualHide);
BUILTIN_FUNCTION(F_KeyboardVirtualStatus);
BUILTIN_FUNCTION(F_KeyboardVirtualHeight);

// The mouse-button tests of a device (button -1 any of 1-5, 0 none of them, 1-5 one button).
void MouseButton_Check(RValue& result, CInstance* self, CInstance* other, int button, int device);
void MouseButton_CheckPressed(RValue& result, CInstance* self, CInstance* other, int button, int device);
void MouseButton_CheckReleased(RValue& result, CInstance* self, CInstance* other, int button, int device);

// Places the input-method composition window when a context was taken by keyboard_virtual_hide.
void IO_SetImeCompositionPosition(int x, int y);
// Sends the key-up of every key keyboard_key_press left down (the input layer's end).
void IO_ReleaseInjectedKeys();
// True while keyboard_key_press has a key down that no release followed.
bool IO_IsKeyInjected(int key);
// Injected marks, the remembered context and the shown flag back to the start (tests).
void IO_ResetInputBuiltinsForTest();
