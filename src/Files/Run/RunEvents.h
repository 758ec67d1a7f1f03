// The event passes of the update: step events, alarms, timelines and the outside-room and boundary events.
#pragma once

#include <cstdint>

#include "Files/Object/CEvent.h"

class CInstance;

// The subtypes of "other" events that the run loop raises.
constexpr int32_t EVENT_OTHER_OUTSIDE_ROOM = 0;
constexpr int32_t EVENT_OTHER_BOUNDARY = 1;
constexpr int32_t EVENT_OTHER_GAME_START = 2;
constexpr int32_t EVENT_OTHER_GAME_END = 3;
constexpr int32_t EVENT_OTHER_ROOM_START = 4;
constexpr int32_t EVENT_OTHER_ROOM_END = 5;
constexpr int32_t EVENT_OTHER_NO_MORE_LIVES = 6;
constexpr int32_t EVENT_OTHER_ANIMATION_END = 7;
constexpr int32_t EVENT_OTHER_PATH_END = 8;
constexpr int32_t EVENT_OTHER_NO_MORE_HEALTH = 9;
constexpr int32_t EVENT_OTHER_OUTSIDE_VIEW_0 = 40;
constexpr int32_t EVENT_OTHER_BOUNDARY_VIEW_0 = 50;
// A skeleton's animation was updated for its instance; a skeleton animation event.
constexpr int32_t EVENT_OTHER_ANIMATION_UPDATE = 58;
constexpr int32_t EVENT_OTHER_ANIMATION_EVENT = 59;
// Asynchronous results posted from other threads: the range the dispatch accepts (one number in it
// unused), the playback-ended event beyond it, and the numbers the engine posts.
constexpr int32_t EVENT_OTHER_ASYNC_FIRST = 60;
constexpr int32_t EVENT_OTHER_ASYNC_LAST = 75;
constexpr int32_t EVENT_OTHER_ASYNC_UNUSED = 65;
constexpr int32_t EVENT_OTHER_AUDIO_PLAYBACK_ENDED = 80;
constexpr int32_t EVENT_OTHER_IMAGE_LOADED = 60;
constexpr int32_t EVENT_OTHER_HTTP = 62;
constexpr int32_t EVENT_OTHER_NETWORKING = 68;
constexpr int32_t EVENT_OTHER_SAVE_LOAD = 72;
// The rollback layer's events, performed at once on every instance: the start of play and a
// session event (the rollback variables hold its id and struct).
constexpr int32_t EVENT_OTHER_ROLLBACK_START = 77;
constexpr int32_t EVENT_OTHER_ROLLBACK = 78;

// The subtypes of draw events that the room drawing performs.
constexpr int32_t EVENT_DRAW_NORMAL = 0;
constexpr int32_t EVENT_DRAW_GUI = 64;
constexpr int32_t EVENT_DRAW_BEGIN = 72;
constexpr int32_t EVENT_DRAW_END = 73;
constexpr int32_t EVENT_DRAW_GUI_BEGIN = 74;
constexpr int32_t EVENT_DRAW_GUI_END = 75;
constexpr int32_t EVENT_DRAW_PRE = 76;
constexpr int32_t EVENT_DRAW_POST = 77;

// Performs (step, subtype) on every instance of every object that has it.
void Run_PerformStep(int32_t subtype);
// Counts alarms 0 to 11 down and performs the alarms that reach 0.
void Run_ProcessAlarms();
// Advances the running timelines of the current room's instances, performing the moments passed.
void Run_ProcessTimeLines();
// Outside-room, intersect-boundary and the per-view outside and boundary events.
void Run_CheckOutsideRoom();
// One step along the instance's path; the path-ended event when the path ends, unless the instance
// was made during the pass of the stamp.
void Run_StepPath(CInstance* instance, uint64_t stamp);

// Performs the asynchronous event (other, number) for the map in async_load: the room's sequence
// instances first, then every instance of every object that has it. Numbers outside the accepted
// set are ignored.
void Run_DispatchAsyncEvent(int32_t number);

// Takes the event pass counter as a pass's stamp and advances it: instances created after this
// (stamp smaller than their creation stamp) are not reached by the pass.
uint64_t Run_TakePassStamp();
