// The input event passes: empty until the keyboard, joystick and mouse passes are built.
#include "Files/IO/InputPasses.h"

void IO_PerformKeyboardEvents() {}

void IO_PerformJoystickEvents() {}

void IO_PerformMouseEvents() {}

void PauseEvent_Update() {}
