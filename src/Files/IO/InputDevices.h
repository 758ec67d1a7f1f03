// Gamepad device creation and rescans and the pause event, as the window calls them.
#pragma once

// The eight DirectInput pads, made first thing at window creation.
void Gamepad_CreateDeviceSlots();
// Devices changed (WM_DEVICECHANGE): the joystick probe, the XInput scan, the DirectInput rescan.
void Gamepad_Rescan();
// The application lost the focus to another one: the pause event is raised.
void PauseEvent_Raise();
// The paused state os_is_paused reports: set for the one frame after a pause was raised.
bool PauseEvent_IsPaused();
// How often each was called (tests).
int InputDevices_RescanCount();
int InputDevices_PauseCount();
void InputDevices_Reset();
