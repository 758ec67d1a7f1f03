// The input layer's frame entries. The input state itself (window-side and game-side arrays, gamepads)
// comes with the input layer: until then there is no input to copy and no input event to perform.
#include "Files/IO/InputPasses.h"

void IO_Update() {}

void IO_PerformKeyboardEvents() {}

void IO_PerformJoystickEvents() {}

void IO_PerformMouseEvents() {}

void PauseEvent_Update() {}
