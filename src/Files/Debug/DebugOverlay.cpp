// DebugOverlay: the overlay's input capture, false until the overlay is built, and its option word.
#include "Files/Debug/DebugOverlay.h"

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
    static uint32_t options = 0;
    return options;
}
