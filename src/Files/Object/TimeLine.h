// The timeline table: slots of timelines with their names, run-time additions and deletions, and performing a moment.
#pragma once

#include <cstdint>
#include <vector>

class CEvent;
class CInstance;
class CTimeLine;

// Deletes every timeline and name; the table is empty.
void TimeLine_Init();
void TimeLine_Free();
// Loads the TMLN chunk. False, with a message, when a count or record does not lie inside the game data.
bool TimeLine_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Prepare step of the game start: publishes each moment as the current event while it prepares.
bool TimeLine_Prepare();

int32_t TimeLine_Count();
int32_t TimeLine_CountExisting();
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// The name, or "<undefined>" for an invalid or empty slot.
const char* TimeLine_GetName(int32_t index);
// The first existing timeline with exactly that name, or -1.
int32_t TimeLine_FindByName(const char* name);
void TimeLine_GetIds(std::vector<int32_t>& ids);
// A new empty timeline after the last slot, named "__newtimeline" and its index; returns the index.
int32_t TimeLine_Add();
// Deletes an existing timeline (not before a moment of it that runs has ended); false for an
// invalid or empty slot.
bool TimeLine_Delete(int32_t index);
// Enters a timeline in a new slot with a name that lives in the game data (tests and the loader).
int32_t TimeLine_Append(CTimeLine* timeline, const char* name);

// Performs moment i of timeline index for self and other as event type 100000 with the moment's
// step as subtype and the timeline as the event object. Nothing while a room change is pending.
void PerformTimeLineMoment(CInstance* self, CInstance* other, int32_t index, int32_t moment);

// Deleting records a moment may be running: deferred until the outermost moment has ended.
void TimeLine_ReleaseEvent(CEvent* event);
