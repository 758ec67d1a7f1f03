// The input layer's frame entries: the per-frame input update and the keyboard, joystick, mouse and pause passes.
#pragma once

#include "Files/IO/IO_Main.h"

// Performs the keyboard, key-press and key-release events of the instances whose objects have them.
void IO_PerformKeyboardEvents();
void IO_PerformJoystickEvents();
void IO_PerformMouseEvents();
// Raises the pause events the platform asked for.
void PauseEvent_Update();
