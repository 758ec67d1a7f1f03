// The output (monitor) the main window lies on: the swap chain is restricted to it and the display extent follows it.
#pragma once

#include <dxgi.h>
#include <windows.h>

// The output overlapping the window most (ties keep the earlier one), with the display extent set
// from it; falls back to the display devices, then to the system metrics. Returns the output
// (the caller releases it) or null, and its monitor through monitor.
IDXGIOutput* GR_D3D_ChooseOutput(HWND window, IDXGIAdapter* adapter, HMONITOR* monitor);
// The swap chain's output went away or the window's centre moved to another monitor.
bool GR_D3D_OutputChanged();
