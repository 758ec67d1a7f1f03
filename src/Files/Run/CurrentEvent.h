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

// The current event's state. Every dispatch reads and writes it twice, so the accessors are inline.
struct CurrentEventState {
    CurrentEvent current;
    int32_t actionCounter = 0;  // of the running event (0 for the first action)
    bool argumentRelative = false;  // the built-in variable argument_relative
};
extern CurrentEventState g_CurrentEventState;

inline CurrentEvent Event_GetCurrent()
{
    return g_CurrentEventState.current;
}
// Sets the current event and returns the one it replaces (dispatch puts it back afterwards).
inline CurrentEvent Event_SetCurrent(const CurrentEvent& event)
{
    const CurrentEvent previous = g_CurrentEventState.current;
    g_CurrentEventState.current = event;
    return previous;
}

// Publishes an event as the current one and restores the enclosing one on every way out (a script
// exception included).
class CurrentEventScope {
public:
    explicit CurrentEventScope(const CurrentEvent& event) : m_saved(Event_SetCurrent(event)) {}
    ~CurrentEventScope() { Event_SetCurrent(m_saved); }
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;

private:
    CurrentEvent m_saved;
};

// The action counter of the running event (0 for the first action).
int32_t Event_GetActionCounter();
void Event_SetActionCounter(int32_t counter);

// The relative-argument flag (the built-in variable argument_relative); cleared while a handler runs.
inline bool Event_GetArgumentRelative()
{
    return g_CurrentEventState.argumentRelative;
}
inline void Event_SetArgumentRelative(bool relative)
{
    g_CurrentEventState.argumentRelative = relative;
}

// Clears the relative-argument flag while a handler runs and puts it back on every way out.
class RelativeArgumentScope {
public:
    RelativeArgumentScope() : m_saved(Event_GetArgumentRelative()) { Event_SetArgumentRelative(false); }
    ~RelativeArgumentScope() { Event_SetArgumentRelative(m_saved); }
    RelativeArgumentScope(const RelativeArgumentScope&) = delete;
    RelativeArgumentScope& operator=(const RelativeArgumentScope&) = delete;

private:
    bool m_saved;
};
