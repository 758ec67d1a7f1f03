// The current event and action counter.
#include "Files/Run/CurrentEvent.h"

CurrentEventState g_CurrentEventState;

int32_t Event_GetActionCounter()
{
    return g_CurrentEventState.actionCounter;
}

void Event_SetActionCounter(int32_t counter)
{
    g_CurrentEventState.actionCounter = counter;
}
