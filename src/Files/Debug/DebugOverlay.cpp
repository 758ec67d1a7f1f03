// DebugOverlay: the overlay's words and settings, its capture answers and the command line's word taken at start-up.
#include "Files/Debug/DebugOverlay.h"

#include "Files/Runner/CommandLine.h"

DebugOverlayState g_DebugOverlayState;

bool DebugOverlay_WantsKeyboard()
{
    return (g_DebugOverlayState.flags & DEBUG_OVERLAY_OPEN) != 0 && g_DebugOverlayState.libraryWantsKeyboard;
}

bool DebugOverlay_WantsMouse()
{
    return (g_DebugOverlayState.flags & DEBUG_OVERLAY_OPEN) != 0 && g_DebugOverlayState.libraryWantsMouse;
}

void DebugOverlay_TakeCommandLineFlags()
{
    g_DebugOverlayState.flags = CommandLine_Get().debugOverlayFlags;
}
