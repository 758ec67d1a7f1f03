// The current event and action counter.
#include "Files/Run/CurrentEvent.h"

namespace {

CurrentEvent g_current;
int32_t g_actionCounter = 0;
bool g_argumentRelative = false;

}  // namespace

CurrentEvent Event_GetCurrent()
{
    return g_current;
}

CurrentEvent Event_SetCurrent(const CurrentEvent& event)
{
    const CurrentEvent previous = g_current;
    g_current = event;
    return previous;
}

int32_t Event_GetActionCounter()
{
    return g_actionCounter;
}

void Event_SetActionCounter(int32_t counter)
{
    g_actionCounter = counter;
}

bool Event_GetArgumentRelative()
{
    return g_argumentRelative;
}

void Event_SetArgumentRelative(bool relative)
{
    g_argumentRelative = relative;
}
