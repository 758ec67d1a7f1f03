// Event dispatch: running one event's handler for an instance, with the current-event globals, the nesting limit and the room-change filter.
#pragma once

#include <cstdint>

class CInstance;

// Nesting allowed: a deeper chain is an event that performs itself, directly or through others.
constexpr int32_t EVENT_DEPTH_LIMIT = 32;

// Event types (0 .. 14) still performed while a room change is pending: create, destroy, alarm,
// other and pre-create.
constexpr uint32_t EVENT_ROOM_CHANGE_MASK = 0x4087;

// Performs the event for self with self's own definition. False for a null self, or when the event
// was refused; a script exception that leaves the handler is reported as unhandled.
bool PerformEventGuarded(CInstance* self, CInstance* other, int32_t type, int32_t subtype);

// Performs the event on every active instance of the current room (none while a room change is
// pending), self = other = the instance, skipping destroyed, deactivated and excluded ones.
void PerformEventAll(int32_t type, int32_t subtype);

// The core: runs the handler that definition objectIndex has for (type, subtype). False when self
// is no instance, there is no current room, or the room-change filter refuses the event (forced
// events and instances on a UI layer pass it); true otherwise, also without a handler.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype, bool force);

// As PerformEvent without the instance, room and room-change checks (same nesting limit).
bool PerformEventDirect(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);

// Events being performed now.
int32_t Event_GetDepth();
// Back to no event being performed (tests).
void Event_ResetDispatch();
