// What rollback input reads of this machine's devices: gamepad 0 and the mouse of pointer device 0.
#pragma once

#include <cstdint>

class CGamepad;

// Gamepad 0 while it is connected, or null.
CGamepad* RollbackInput_Pad();
// The pad's own button and axis index of a script code (gamepad 0's slot).
int32_t RollbackInput_PadButton(int32_t code);
int32_t RollbackInput_PadAxis(int32_t code);
// The mouse in window-client coordinates as the last input update took it.
int32_t RollbackInput_WindowMouseX();
int32_t RollbackInput_WindowMouseY();
// The mouse in room coordinates (through the view that holds it), truncated to whole numbers.
int32_t RollbackInput_RoomMouseX();
int32_t RollbackInput_RoomMouseY();
