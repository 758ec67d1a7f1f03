// The live-wallpaper occlusion test: the window's parts on each monitor, less the windows above it in the Z order.
#include "Win32/WallpaperOcclusion.h"

#include "Win32/MainWindow.h"

#include <dwmapi.h>

#include <vector>

namespace {

// DWMWA_CLOAKED: the compositor hides the window (another virtual desktop, a suspended app).
constexpr DWORD kCloakedAttribute = 14;
// A layered window with less constant alpha than this lets the wallpaper show through.
constexpr BYTE kOpaqueAlpha = 255;

// Wallpaper_SetMonitorRects replaces the list whole. While it is empty no part is built and a
// window counts as visible.
std::vector<RECT> g_monitorRects;

// One monitor's share of the window. The region shrinks as covers are cut out of it, and
// Wallpaper_IsOccluded deletes the handle after the walk.
struct VisiblePart {
    HRGN region;
    bool visible;
};

struct OcclusionWalk {
    HWND window;
    HWND parent;
    std::vector<VisiblePart> parts;
    bool visible;
};

// True means the window is skipped as a cover. A query that fails counts against this, so the
// window is then taken as opaque.
bool SeeThrough(HWND other)
{
    if (!IsWindowVisible(other)) {
        return true;
    }
    DWORD cloaked = 0;
    if (SUCCEEDED(DwmGetWindowAttribute(other, kCloakedAttribute, &cloaked, sizeof(cloaked))) && cloaked != 0) {
        return true;
    }
    if ((GetWindowLongW(other, GWL_EXSTYLE) & WS_EX_LAYERED) != 0) {
        BYTE alpha = kOpaqueAlpha;
        DWORD flags = 0;
        if (GetLayeredWindowAttributes(other, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) != 0 &&
            alpha < kOpaqueAlpha) {
            return true;
        }
    }
    return false;
}

BOOL CALLBACK CoverWindow(HWND other, LPARAM context)
{
    OcclusionWalk* walk = reinterpret_cast<OcclusionWalk*>(context);
    // EnumWindows goes from the top of the Z order down, so the windows met before this one lie
    // above it. It does not list child windows, so for a child the walk ends at its parent
    // instead.
    if (other == walk->window || (walk->parent != nullptr && other == walk->parent)) {
        return FALSE;  // windows below cannot cover it
    }
    if (SeeThrough(other)) {
        return TRUE;
    }
    RECT rect;
    if (!GetWindowRect(other, &rect)) {
        return TRUE;
    }
    HRGN cover = CreateRectRgnIndirect(&rect);
    bool changed = false;
    for (VisiblePart& part : walk->parts) {
        // Covers add up: a part spanning 0-100 less a cover at 0-60 leaves 60-100, and a second
        // cover at 50-100 empties it.
        if (part.visible && CombineRgn(part.region, part.region, cover, RGN_DIFF) == NULLREGION) {
            part.visible = false;
            changed = true;
        }
    }
    DeleteObject(cover);
    if (changed) {
        walk->visible = false;
        for (const VisiblePart& part : walk->parts) {
            walk->visible = walk->visible || part.visible;
        }
    }
    // FALSE ends the enumeration once no part is left to hide.
    return walk->visible ? TRUE : FALSE;
}

}  // namespace

void Wallpaper_SetMonitorRects(const RECT* rects, int count)
{
    g_monitorRects.assign(rects, rects + count);
}

bool Wallpaper_IsOccluded(HWND window)
{
    RECT windowRect;
    if (!GetWindowRect(window, &windowRect)) {
        // A window whose rectangle cannot be read is reported as not occluded.
        return false;
    }
    OcclusionWalk walk{window, GetParent(window), {}, true};
    for (const RECT& monitor : g_monitorRects) {
        RECT part;
        if (IntersectRect(&part, &monitor, &windowRect)) {
            walk.parts.push_back(VisiblePart{CreateRectRgnIndirect(&part), true});
        }
    }
    if (!walk.parts.empty()) {
        EnumWindows(CoverWindow, reinterpret_cast<LPARAM>(&walk));
    }
    for (const VisiblePart& part : walk.parts) {
        DeleteObject(part.region);
    }
    return !walk.visible;
}

bool Wallpaper_IsMainWindowOccluded()
{
    return Wallpaper_IsOccluded(Win32_GetMainWindow());
}
