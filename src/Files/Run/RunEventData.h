// The map index the built-in event_data reads: the map of the skeleton animation event being performed.
#pragma once

#include <cstdint>

// -1 outside an event that delivers a map (the skeleton event listener writes it).
int32_t* Run_EventDataSlot();
