// DebugOverlay: the overlay's input capture, false until the overlay is built.
#include "Files/Debug/DebugOverlay.h"

bool DebugOverlay_WantsKeyboard()
{
    return false;
}

bool DebugOverlay_WantsMouse()
{
    return false;
}
