// The event_data map index, kept for the event dispatches that hand a map to their handler.
#include "Files/Run/RunEventData.h"

namespace {

int32_t g_eventData = -1;

}  // namespace

int32_t* Run_EventDataSlot()
{
    return &g_eventData;
}
