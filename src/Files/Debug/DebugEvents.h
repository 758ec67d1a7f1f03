// DebugEvents: event texts queued for the debugger link (room switches, saved games, dialogs, surfaces).
#pragma once

#include <cstdint>

// The category of the game's own events (restarts, room switches, saved games).
constexpr int32_t DEBUG_EVENT_CATEGORY_GAME = 2;
// Events kept until the debugger takes them; later ones are dropped and the overflow is marked.
constexpr int32_t kDebugEventCapacity = 4096;
// A text is formatted into this many bytes, its terminating zero included: longer texts are cut.
constexpr uint32_t kDebugEventTextBytes = 512;

// Queues a formatted event text in a category, while the queue is open (a debugger link exists).
void Debug_AddEvent(int32_t category, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
// Queues a text as it is (the run loop's events).
void Debug_AddEventText(int32_t category, const char* text);
// Takes the oldest queued event into text (size bytes, cut to fit); false when none is queued.
bool Debug_TakeEvent(int32_t* category, char* text, uint32_t size);
// Events queued now.
int32_t Debug_EventCount();
// Whether an event was dropped since the queue was last emptied.
bool Debug_EventsOverflowed();
// Empties the queue and clears the overflow mark.
void Debug_ClearEvents();
// Opens or closes the queue (the link opens it with its server; tests open it to watch events);
// returns whether it was open.
bool Debug_SetEventQueueOpen(bool open);
