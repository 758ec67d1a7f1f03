// Readable names of events and keys, for error reports and the debugger.
#pragma once

#include <cstdint>

// The name of an event type and number: a constant text or a text formatted into one static buffer
// that the next call overwrites (main thread). "<Unknown Event>" for types it does not name.
const char* Event_GetName(int32_t type, int32_t number);

// The name of a key code: a constant text or a text in one static buffer that the next call
// overwrites. "<unknown>" for codes it does not name.
const char* Key_GetName(int32_t code);
