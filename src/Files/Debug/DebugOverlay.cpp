// DebugOverlay: the overlay's switches and option word, its input capture (false until the overlay draws) and the real frame rate.
#include "Files/Debug/DebugOverlay.h"

#include "Files/Run/RunLoop.h"

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;

}  // namespace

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

float DebugView_RealFPS()
{
    return static_cast<float>(kMicrosecondsPerSecond / static_cast<double>(Run_GetClock().workTime));
}
