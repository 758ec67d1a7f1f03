// The XInput back end: slots 0-3, the library seam, the slot table's creation, the per-frame poll and shutdown.
#pragma once

#include <windows.h>
#include <xinput.h>

#include <cstdint>

// The XInput entry points the back end calls (enable is looked up but never called).
struct XInputCalls {
    DWORD(WINAPI* getCapabilities)(DWORD user, DWORD flags, XINPUT_CAPABILITIES* caps);
    DWORD(WINAPI* getState)(DWORD user, XINPUT_STATE* state);
    DWORD(WINAPI* setState)(DWORD user, XINPUT_VIBRATION* vibration);
    void(WINAPI* enable)(BOOL enable);
};
// Loads an XInput library: true with its entry points when one loaded.
using XInputLoader = bool (*)(XInputCalls* calls);
// The seam: the program installs XInput_LoadSystemLibrary at start-up; tests install fakes.
void Gamepad_SetXInputLoader(XInputLoader loader);
// "xinput1_3.dll", else "xinput1_4.dll", and the four entry points by name.
bool XInput_LoadSystemLibrary(XInputCalls* calls);

// Loads XInput through the seam, then starts DirectInput (which creates the slots).
void Gamepad_Init();
// The slot table of n + 4 slots: the XInput pads, then the DirectInput pads; then the connection scan.
void Gamepad_CreateSlots(int32_t directInputSlots);
// Finds XInput pads that arrived or left.
void Gamepad_ScanXInput();
// Once per frame: DirectInput first, then the connected XInput pads while the main window is active.
void Gamepad_Update();
bool Gamepad_IsSupported();
// A window of the thread was activated or deactivated (WM_ACTIVATE): the active window is asked again.
void Gamepad_OnActivationChanged();
// Prints the missing-library line once per run when no XInput library loaded.
void Gamepad_WarnUnsupported();
// Frees every pad, empties the slot table and shuts DirectInput down.
void Gamepad_Shutdown();
