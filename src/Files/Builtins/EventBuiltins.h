// The event and alarm built-ins of the misc family: performing events by hand, posting asynchronous events, alarms.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// event_user(n) performs the "other" event with subtype n + EVENT_USER_SUBTYPE_BASE.
constexpr int32_t EVENT_USER_TYPE = 7;
constexpr int32_t EVENT_USER_SUBTYPE_BASE = 10;

BUILTIN_FUNCTION(F_EventInherited);
BUILTIN_FUNCTION(F_EventPerform);
BUILTIN_FUNCTION(F_EventPerformAsync);
BUILTIN_FUNCTION(F_EventUser);
BUILTIN_FUNCTION(F_EventPerformObject);
BUILTIN_FUNCTION(F_AlarmSet);
BUILTIN_FUNCTION(F_AlarmGet);
BUILTIN_FUNCTION(F_WindowPostMessage);
