// The instance under the mouse when the debugger's pick mode is switched on.
#pragma once

#include <cstdint>

// The debugger link switches the pick mode.
void Win32_SetPickMode(bool on);

// When the pick mode changed since the last call and is now on: the first active instance of the
// current room (neither deactivated nor being destroyed) whose shape holds the mouse's room position,
// or -1. Otherwise the value found last.
int32_t Win32_PickInstanceUnderMouse();

// No pick, mode off (tests).
void PickInstance_Reset();
