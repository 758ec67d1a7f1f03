// DebugOverlay: the overlay's switches and option word, and its input capture, false until the overlay draws.
#include "Files/Debug/DebugOverlay.h"

DebugOverlayState g_DebugOverlayState;

bool DebugOverlay_WantsKeyboard()
{
    return false;
}

bool DebugOverlay_WantsMouse()
{
    return false;
}

uint32_t& DebugOverlay_Options()
{
    return g_DebugOverlayState.options;
}

uint32_t& DebugOverlay_VisibleViews()
{
    static uint32_t views = 0;
    return views;
}
