// DebugEvents: event texts queued for the debugger link (room switches, saved games).
#pragma once

#include <cstdint>

// The category of the game's own events (restarts, room switches, saved games).
constexpr int32_t DEBUG_EVENT_CATEGORY_GAME = 2;

// Queues a formatted event text in a category; the oldest events go when the queue is full.
void Debug_AddEvent(int32_t category, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
// Queues a text as it is (the run loop's events).
void Debug_AddEventText(int32_t category, const char* text);
// Takes the oldest queued event into text (size bytes, cut to fit); false when none is queued.
bool Debug_TakeEvent(int32_t* category, char* text, uint32_t size);
// Empties the queue.
void Debug_ClearEvents();
