// The legacy joystick events: joysticks 1 and 2 through the multimedia joystick calls, as mouse-event subtypes.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

// The multimedia calls the back end makes.
struct JoystickCalls {
    MMRESULT(WINAPI* getPos)(UINT id, LPJOYINFO info);
    MMRESULT(WINAPI* getPosEx)(UINT id, LPJOYINFOEX info);
};
// The seam: the program installs the system's joyGetPos and joyGetPosEx at start-up; tests install fakes.
void Joystick_SetCalls(const JoystickCalls& calls);
const JoystickCalls& Joystick_SystemCalls();

// Once per step in the input-event pass: performs the joystick events while their conditions hold.
void Joystick_Update();
// Probes both joysticks again (device changes), once the events are wanted.
void Joystick_Probe();
// Back to the start of a run: wanted not yet computed, probe pending (tests).
void Joystick_Reset();
