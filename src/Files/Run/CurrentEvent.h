// The current event that event dispatch publishes while a handler runs (read by error reports and the event built-ins).
#pragma once

#include <cstdint>

// Special event types.
constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;  // room creation code
constexpr int32_t EVENT_TYPE_SHADER_COMPILE = -1;  // a shader compilation
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;    // a time-line moment (subtype: its step)

// What runs now: the event type and subtype, and the object index of the definition that holds the
// handler (the time line's index during a moment). Main thread only.
struct CurrentEvent {
    int32_t type = 0;
    int32_t subtype = 0;
    int32_t objectIndex = -1;
};

CurrentEvent Event_GetCurrent();
// Sets the current event and returns the one it replaces (dispatch puts it back afterwards).
CurrentEvent Event_SetCurrent(const CurrentEvent& event);

// The action counter of the running event (0 for the first action).
int32_t Event_GetActionCounter();
void Event_SetActionCounter(int32_t counter);
