// The misc family of built-ins: events, alarms, variables and structs, dates, the collector and debugging.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Frames debug_get_callstack lists when no maximum is given.
constexpr int32_t DEBUG_CALLSTACK_DEFAULT_DEPTH = 100;

// Registers the misc family's table ("event_inherited", "event_perform", ... in their fixed order;
// the external_ rows only while CommandLine_Get().noExternalCalls is off).
void Function_Misc_Register();

// debug_get_callstack([max]): an array of one text per frame of the script stack-trace list,
// innermost first and at most max of them: "name:line" (the line counted from 1) for a frame with a
// line, the name alone for a built-in's frame; a last slot holding the number 0 follows.
BUILTIN_FUNCTION(F_DebugGetCallstack);
