// Wallpaper_IsOccluded: whether other top-level windows hide the live-wallpaper window on every monitor it shows on.
#pragma once

#include <windows.h>

// The monitor rectangles gathered when the window was created; the window is tested against them.
void Wallpaper_SetMonitorRects(const RECT* rects, int count);

// True when every part of the window that lies on a monitor is covered by visible, uncloaked,
// opaque top-level windows above it. A window on no monitor counts as visible.
bool Wallpaper_IsOccluded(HWND window);
// The same test for the program's main window (the run loop's).
bool Wallpaper_IsMainWindowOccluded();
