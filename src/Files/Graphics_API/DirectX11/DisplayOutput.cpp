// Output choice by window overlap, the display-device fallback, and the output-change test of a swap chain.
#include "Files/Graphics_API/DirectX11/DisplayOutput.h"

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Platform/Console.h"

namespace {

// The shared area in pixels, 0 when the rectangles don't meet. A window spanning x 0 to 800 and y
// 0 to 600 shares 100 * 600 = 60000 with a display that starts at x 700 and covers its height.
long Overlap(const RECT& a, const RECT& b)
{
    RECT i;
    if (!IntersectRect(&i, &a, &b)) return 0;
    return (i.right - i.left) * (i.bottom - i.top);
}

void SetExtent(LONG right, LONG bottom)
{
    Display_SetExtent(right, bottom);
}

// The display-device fallback; the best overlap so far comes in and goes out.
void FallbackDisplays(HWND window, bool haveRect, RECT rect, long best)
{
    ReleaseConsole->Output("Using EnumDisplayDevices fallback to enumerate displays\n");
    // The rectangle is asked for once more here, as the caller may have arrived without one; if
    // that fails too, the choice goes by the primary display.
    if (!haveRect && !(window != nullptr && GetWindowRect(window, &rect))) {
        ReleaseConsole->Output("GetWindowRect failed again in fallback - cannot determine overlap, will use primary display\n");
    } else {
        haveRect = true;
    }
    bool selected = false;
    DISPLAY_DEVICEW device = {};
    device.cb = sizeof(device);
    // The structure size is set again for every pass, because EnumDisplayDevicesW requires it on
    // entry.
    for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i, device.cb = sizeof(device)) {
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        // Reads the mode stored in the registry, which supplies both the position and the size of
        // the display.
        if (!EnumDisplaySettingsW(device.DeviceName, ENUM_REGISTRY_SETTINGS, &mode)) continue;
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
        const LONG x = mode.dmPosition.x;
        const LONG y = mode.dmPosition.y;
        const RECT area = {x, y, x + static_cast<LONG>(mode.dmPelsWidth), y + static_cast<LONG>(mode.dmPelsHeight)};
        long overlap = 0;
        // With a window rectangle the displays compete by shared area; without one the primary
        // display gets the largest score and the others stay at 0.
        if (haveRect) {
            overlap = Overlap(rect, area);
            ReleaseConsole->Output("Fallback: Display %S at (%d,%d) size %dx%d has overlap %ld pixels\n", device.DeviceName,
                                   static_cast<int>(x), static_cast<int>(y), static_cast<int>(mode.dmPelsWidth),
                                   static_cast<int>(mode.dmPelsHeight), overlap);
        } else if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
            overlap = 0x7FFFFFFF;
            ReleaseConsole->Output("Fallback: Display %S is primary display\n", device.DeviceName);
        }
        // Strictly greater, so the earlier of two equal displays stays chosen and one with no
        // overlap is not taken.
        if (overlap > best) {
            best = overlap;
            selected = true;
            SetExtent(area.right, area.bottom);
            ReleaseConsole->Output("Fallback: Selected display %S at (%d,%d) size %dx%d with overlap %ld pixels\n",
                                   device.DeviceName, static_cast<int>(x), static_cast<int>(y),
                                   static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight), overlap);
        }
    }
    // Reached when no display scored, for example with the window outside them all; the primary
    // screen's size then stands in.
    if (!selected) {
        ReleaseConsole->Output("EnumDisplayDevices fallback failed - using GetSystemMetrics\n");
        SetExtent(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
}

}  // namespace

// Works in two stages: the adapter's outputs are compared with the window, and if none can be
// compared, the display devices supply the extent alone. A null return therefore still leaves an
// extent set, and the swap chain is then created without an output to restrict it.
IDXGIOutput* GR_D3D_ChooseOutput(HWND window, IDXGIAdapter* adapter, HMONITOR* monitor)
{
    RECT rect = {};
    const bool haveRect = window != nullptr && GetWindowRect(window, &rect);
    if (!haveRect) {
        ReleaseConsole->Output("GetWindowRect failed with %d - will use EnumDisplayDevices fallback\n",
                               static_cast<int>(GetLastError()));
    }
    IDXGIOutput* first = nullptr;
    // The first output is kept with its own reference for the case that no output overlaps, and
    // released at the end.
    const bool noOutputs = adapter->EnumOutputs(0, &first) == DXGI_ERROR_NOT_FOUND;
    IDXGIOutput* best = nullptr;
    long bestOverlap = 0;
    if (noOutputs) {
        ReleaseConsole->Output("EnumOutputs returned no outputs - will use EnumDisplayDevices fallback\n");
    }
    if (!noOutputs && haveRect) {
        IDXGIOutput* output = nullptr;
        for (UINT i = 0; adapter->EnumOutputs(i, &output) != DXGI_ERROR_NOT_FOUND; ++i) {
            DXGI_OUTPUT_DESC desc = {};
            output->GetDesc(&desc);
            const long overlap = Overlap(rect, desc.DesktopCoordinates);
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                if (best != nullptr) best->Release();
                best = output;
                // The best output needs a reference of its own, since the one from the enumeration
                // is released at the end of each pass. An earlier best gave up its reference just
                // before.
                output->AddRef();
                // The extent follows whichever output is chosen, not only the first.
                SetExtent(desc.DesktopCoordinates.right, desc.DesktopCoordinates.bottom);
                ReleaseConsole->Output("Window overlaps with output %u (%S) by %ld pixels\n", i, desc.DeviceName, overlap);
            }
            output->Release();
        }
    } else {
        // Changes the extent but not the best output, so the code below still takes the branch for
        // an undetermined output.
        FallbackDisplays(window, haveRect, rect, bestOverlap);
    }
    if (best != nullptr) {
        DXGI_OUTPUT_DESC desc = {};
        best->GetDesc(&desc);
        *monitor = desc.Monitor;
        ReleaseConsole->Output("Restricting swap chain to output: %S (HMONITOR: 0x%p)\n", desc.DeviceName,
                               static_cast<void*>(desc.Monitor));
    } else {
        ReleaseConsole->Output("Could not determine window output, trying first available DXGI output\n");
        if (first == nullptr) {
            ReleaseConsole->Output("No DXGI outputs available - g_ActualDisplayWidth/Height set via fallback methods\n");
        } else {
            DXGI_OUTPUT_DESC desc = {};
            first->GetDesc(&desc);
            // The first output's extent replaces what the display-device fallback may have set.
            // Its monitor is passed out as well, although the output itself is not returned.
            SetExtent(desc.DesktopCoordinates.right, desc.DesktopCoordinates.bottom);
            *monitor = desc.Monitor;
            ReleaseConsole->Output("Fallback output HMONITOR: 0x%p\n", static_cast<void*>(desc.Monitor));
        }
    }
    if (first != nullptr) first->Release();
    return best;
}

// Needs an existing swap chain. GR_D3D_SwapChainNeedsRecreate asks this last, when nothing else
// calls for a new chain.
bool GR_D3D_OutputChanged()
{
    const GraphicsDevice& d = GR_D3D_Device();
    IDXGIOutput* output = nullptr;
    const HRESULT hr = d.swapChain->GetContainingOutput(&output);
    if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE) {
        ReleaseConsole->Output("Swap chain output not currently available (window spanning monitors?) - will recreate\n");
        return true;
    }
    // Other failures count as unchanged, so that a passing error doesn't cost a rebuild of the
    // chain.
    if (FAILED(hr)) {
        ReleaseConsole->Output("Warning: GetContainingOutput failed with HRESULT 0x%08X\n", static_cast<unsigned>(hr));
        return false;
    }
    // Just the success of the query matters; the output is returned with a reference that has to
    // be given back.
    output->Release();
    RECT rect = {};
    if (d.windowHandle == nullptr || !GetWindowRect(d.windowHandle, &rect)) return false;
    const POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // Compares with the monitor recorded when the chain was built. A window at x 1500 to 2500 has
    // its centre at 2000, so with displays meeting at 1920 it belongs to the right one even though
    // part of it is still on the left.
    return MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST) != d.restrictOutputMonitor;
}
