// DrawingDevice: the drawing parts' side of the device's life: their state set up with the device, their objects freed at loss and shutdown, the display reset.
#pragma once

#include <cstdint>

#include <windows.h>

// Start-up ("Init Graphics"): registers the drawing parts' device listener, then makes the device and
// the drawing state (GR_D3D_Init). False when no device could be made.
bool GR_Draw_Init(HWND window, int32_t width, int32_t height, uint32_t screenFlags);
// Every surface freed, then the window's full-screen state and size applied to the window and the
// swap chain (GR_D3D_ResetDisplay). Always true.
bool GR_Draw_ResetDisplay();

// Parts above drawing whose device objects go with the device (the vector-sprite cache) listen here;
// one listener, told at every release (loss, rebuild, shutdown).
using DeviceObjectsReleaseListener = void (*)();
void GR_Draw_ListenForDeviceRelease(DeviceObjectsReleaseListener listener);
