// The keyboard and mouse built-ins of the interaction family: key tests, clears, the key map, the wheel and the window-input switches.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// The pseudo keys of the key tests: 0 stands for no key held, 1 for any key.
constexpr int32_t KEY_PSEUDO_NONE = 0;
constexpr int32_t KEY_PSEUDO_ANY = 1;

BUILTIN_FUNCTION(F_KeyboardCheck);
BUILTIN_FUNCTION(F_KeyboardCheckPressed);
BUILTIN_FUNCTION(F_KeyboardCheckReleased);
BUILTIN_FUNCTION(F_KeyboardClear);
BUILTIN_FUNCTION(F_MouseClear);
BUILTIN_FUNCTION(F_IOClear);
BUILTIN_FUNCTION(F_KeyboardGetMap);
BUILTIN_FUNCTION(F_KeyboardSetMap);
BUILTIN_FUNCTION(F_KeyboardUnsetMap);
BUILTIN_FUNCTION(F_MouseWheelUp);
BUILTIN_FUNCTION(F_MouseWheelDown);
BUILTIN_FUNCTION(F_KeyboardVirtualSetPosition);
BUILTIN_FUNCTION(F_DeviceMouseDbclickEnable);
BUILTIN_FUNCTION(F_BrowserInputCapture);

// The held test of keyboard_check for natively compiled game code.
bool KVC_KeyboardCheck(uint32_t key);
