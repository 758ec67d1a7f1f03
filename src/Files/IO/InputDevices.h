// Gamepad slots, device rescans and the pause event, as the window calls them; the devices come later.
#pragma once

// The eight gamepad device records, made first thing at window creation.
void Gamepad_CreateDeviceSlots();
// Polls the connected pads, once per frame from the input update (no pads yet).
void Gamepad_Update();
// Devices changed (WM_DEVICECHANGE): the pads are looked for again.
void Gamepad_Rescan();
// The application lost the focus to another one: the pause event is raised.
void PauseEvent_Raise();
// The paused state os_is_paused reports: set for the one frame after a pause was raised.
bool PauseEvent_IsPaused();
// How often each was called (tests).
int InputDevices_RescanCount();
int InputDevices_PauseCount();
void InputDevices_Reset();
