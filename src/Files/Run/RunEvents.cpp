// The step, alarm, timeline and outside-room passes over the per-event object lists.
#include "Files/Run/RunEvents.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/ScriptHost.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/EventLists.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunInstances.h"
#include "Files/Object/CTimeLine.h"
#include "Files/Object/TimeLine.h"

namespace {

// Instances a pass never reaches: destroyed, deactivated, excluded (marked for a rollback destroy).
constexpr uint32_t kPassSkipFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
// The boundary passes also skip instances kept on a UI layer.
constexpr uint32_t kBoundarySkipFlags = kPassSkipFlags | INSTANCE_FLAG_ON_UI_LAYER;
// Views tested for the per-view events.
constexpr int32_t kViewCount = 8;

// Decides how position is judged throughout the passes: by the bounding box with a collision
// sprite, by x and y without one.
bool HasShape(CInstance* instance)
{
    return instance->GetCollisionSprite() != nullptr;
}

// Must run before bbox is read, since a box marked dirty no longer matches the instance.
void RefreshBox(CInstance* instance)
{
    if (instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        instance->ComputeBoundingBox(true);
    }
}

// A rectangle {left, top, right, bottom}.
struct Rect {
    float left;
    float top;
    float right;
    float bottom;
};

// Edges belong to the rectangle: with a right edge of 640, x = 640 is not outside and 640.5 is.
bool PointOutside(const CInstance* instance, const Rect& rect)
{
    return instance->x < rect.left || instance->x > rect.right || instance->y < rect.top || instance->y > rect.bottom;
}

// True when no part of the box touches the rectangle. The box is stored as left, top, right,
// bottom.
bool BoxOutside(const CInstance* instance, const Rect& rect)
{
    return instance->bbox[2] < rect.left || instance->bbox[0] > rect.right || instance->bbox[3] < rect.top ||
           instance->bbox[1] > rect.bottom;
}

// Not the opposite of BoxOutside: a box from 630 to 650 across an edge at 640 is neither inside
// nor outside.
bool BoxInside(const CInstance* instance, const Rect& rect)
{
    return instance->bbox[0] >= rect.left && instance->bbox[2] <= rect.right && instance->bbox[1] >= rect.top &&
           instance->bbox[3] <= rect.bottom;
}

bool Outside(CInstance* instance, const Rect& rect)
{
    if (!HasShape(instance)) {
        return PointOutside(instance, rect);
    }
    RefreshBox(instance);
    return BoxOutside(instance, rect);
}

void CheckOutside(const Rect& room)
{
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM, stamp, kPassSkipFlags, [&](CInstance* instance) {
        const bool outside = Outside(instance, room);
        // The flag remembers the last result, so the event comes once on leaving and not again
        // until the instance has been found back in the room.
        if (outside && !instance->HasFlag(INSTANCE_FLAG_OUTSIDE_ROOM)) {
            PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM);
        }
        // Uses the result from before the event. If the handler moves the instance back inside,
        // the flag is still set and the next check clears it.
        instance->instanceFlags =
            outside ? instance->instanceFlags | INSTANCE_FLAG_OUTSIDE_ROOM : instance->instanceFlags & ~INSTANCE_FLAG_OUTSIDE_ROOM;
    });
}

// Keeps no memory, so the event repeats in each check as long as the instance is not wholly
// inside, which includes being wholly outside.
void CheckBoundary(const Rect& room)
{
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_OTHER, EVENT_OTHER_BOUNDARY, stamp, kBoundarySkipFlags, [&](CInstance* instance) {
        bool inside = false;
        if (!HasShape(instance)) {
            inside = !PointOutside(instance, room);
        } else {
            RefreshBox(instance);
            inside = BoxInside(instance, room);
        }
        if (!inside) {
            PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_BOUNDARY);
        }
    });
}

void CheckViews(CRoom* room)
{
    for (int32_t view = 0; view < kViewCount; ++view) {
        float bounds[4] = {};
        // A false answer skips both events of this view.
        if (!HookTable_Call(Room_GetServiceHooks(), &RoomServiceHooks::viewRectangle, room, view, bounds)) {
            continue;
        }
        const Rect rect{bounds[0], bounds[1], bounds[2], bounds[3]};
        uint64_t stamp = Run_TakePassStamp();
        Run_ForEachListed(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + view, stamp, kBoundarySkipFlags, [&](CInstance* instance) {
            if (Outside(instance, rect)) {
                PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + view);
            }
        });
        // The second walk takes its own stamp instead of sharing the one of the outside events.
        stamp = Run_TakePassStamp();
        Run_ForEachListed(EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW_0 + view, stamp, kBoundarySkipFlags, [&](CInstance* instance) {
            // A point has no extent and cannot straddle an edge, so it gets no view boundary
            // event, unlike in the room check.
            if (!HasShape(instance)) {
                return;
            }
            RefreshBox(instance);
            // Just a box crossing the edge counts here. With a right edge at 640, a box from 630
            // to 650 gets the event and one from 650 to 670 does not.
            if (!BoxOutside(instance, rect) && !BoxInside(instance, rect)) {
                PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW_0 + view);
            }
        });
    }
}

// The asynchronous event numbers the dispatch accepts.
bool IsAsyncEventNumber(int32_t number)
{
    return (number >= EVENT_OTHER_ASYNC_FIRST && number <= EVENT_OTHER_ASYNC_LAST && number != EVENT_OTHER_ASYNC_UNUSED) ||
           number == EVENT_OTHER_AUDIO_PLAYBACK_ENDED;
}

// Whether the instance still runs the timeline and the timeline still has the moment: a moment may
// delete, clear or change its timeline, which ends the instance's moments for this frame.
bool StillRunsMoment(CInstance* instance, int32_t timeline, int32_t moment)
{
    const PathState* state = instance->pathState;
    if (state == nullptr || state->timelineIndex != timeline || !instance->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING)) {
        return false;
    }
    // Looked up again by index for each moment, because a pointer kept from before could belong to
    // a deleted timeline.
    CTimeLine* current = TimeLine_Get(timeline);
    return current != nullptr && moment >= 0 && moment < current->GetMomentCount();
}

// Performs moments from `from` up to `to` (excluded), or down to `to` (excluded) when from > to.
void PerformMoments(CInstance* instance, int32_t timeline, int32_t from, int32_t to)
{
    // Equal bounds perform nothing, whichever direction is chosen.
    const int32_t direction = from < to ? 1 : -1;
    for (int32_t moment = from; moment != to; moment += direction) {
        if (!StillRunsMoment(instance, timeline, moment)) {
            return;
        }
        PerformTimeLineMoment(instance, instance, timeline, moment);
    }
}

void AdvanceTimeLine(CInstance* instance)
{
    PathState* state = instance->pathState;
    if (state == nullptr || !instance->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING) || state->timelineIndex < 0) {
        return;
    }
    const int32_t index = state->timelineIndex;
    CTimeLine* timeline = TimeLine_Get(index);
    if (timeline == nullptr || timeline->GetMomentCount() < 1) {
        return;
    }
    // Position and speed are copied before any moment runs, so the steps below can tell whether a
    // moment changed the position.
    const float position = state->timelinePosition;
    const float speed = state->timelineSpeed;
    const float lastTime = static_cast<float>(timeline->GetMomentTime(timeline->GetMomentCount() - 1));
    const bool loops = instance->HasFlag(INSTANCE_FLAG_TIMELINE_LOOP);
    if (speed >= 0.0f) {
        // Moving forward, the end is excluded: position 3 with speed 2 stops before
        // FirstMomentFrom(5), where the next frame starts. At speed 0 the range runs from the
        // previous position to the current one, so a position set by script still performs the
        // moments passed over.
        const float from = speed > 0.0f ? position : state->timelinePrevious;
        const float to = speed > 0.0f ? position + speed : position;
        PerformMoments(instance, index, timeline->FirstMomentFrom(from), timeline->FirstMomentFrom(to));
        // The moments may have freed the record or moved the position themselves.
        state = instance->pathState;
        if (state == nullptr) {
            return;
        }
        // A position that differs was set by a moment and is kept; otherwise the normal advance
        // applies.
        if (speed > 0.0f && state->timelinePosition == position) {
            state->timelinePosition = position + speed;
        }
        // Stores the position the frame started with, not the advanced one, as the start of the
        // range at speed 0.
        state->timelinePrevious = position;
        // Restarts at exactly 0 and drops the excess: with a last moment at 10, position 9.5 and
        // speed 2 give 11.5, which becomes 0 and not 1.5.
        if (loops && state->timelinePosition > lastTime) {
            state->timelinePosition = 0.0f;
        }
        return;
    }
    PerformMoments(instance, index, timeline->LastMomentUpTo(position), timeline->FirstMomentFrom(position + speed));
    state = instance->pathState;
    if (state == nullptr) {
        return;
    }
    if (state->timelinePosition == position) {
        state->timelinePosition = position + speed;
    }
    state->timelinePrevious = position;
    // Running backward, the wrap comes below 0 and lands on the last moment's time, again without
    // the excess.
    if (loops && state->timelinePosition < 0.0f) {
        state->timelinePosition = lastTime;
    }
}

}  // namespace

uint64_t Run_TakePassStamp()
{
    // The pass gets the old value and the counter moves one ahead: a counter of 41 gives stamp 41
    // and stands at 42 during the pass.
    return Run_StepCounter++;
}

void Run_PerformStep(int32_t subtype)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_HANDLE_STEP);
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_STEP, subtype, stamp, kPassSkipFlags,
                  [&](CInstance* instance) { PerformEventGuarded(instance, instance, EVENT_STEP, subtype); });
}

void Run_ProcessAlarms()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_HANDLE_ALARM);
    // One stamp serves all alarms, so the same limit applies from the first alarm to the last.
    const uint64_t stamp = Run_TakePassStamp();
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        Run_ForEachListed(EVENT_ALARM, alarm, stamp, kPassSkipFlags, [&](CInstance* instance) {
            // A negative alarm is off. A value of 1 drops to 0 and fires; a value of 0 drops to -1
            // without an event. If the event of alarm 0 sets alarm 1 to 5, this same pass can
            // already lower it to 4.
            if (instance->alarm[alarm] < 0) {
                return;
            }
            --instance->alarm[alarm];
            if (instance->alarm[alarm] == 0) {
                PerformEventGuarded(instance, instance, EVENT_ALARM, alarm);
            }
        });
    }
}

void Run_StepPath(CInstance* instance, uint64_t stamp)
{
    // The path advances in any case, but an instance whose creationStep lies above the stamp gets
    // no path end event.
    if (instance->AdvancePath() && instance->creationStep <= stamp) {
        PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_PATH_END);
    }
}

void Run_ProcessTimeLines()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return;
    }
    const uint64_t stamp = Run_TakePassStamp();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // Taken first because a moment may unlink the instance from the active list.
        CInstance* next = instance->next;
        if (Run_PassReaches(instance, stamp, kPassSkipFlags)) {
            AdvanceTimeLine(instance);
        }
        instance = next;
    }
}

void Run_CheckOutsideRoom()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return;
    }
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_HANDLE_OTHER);
    // Measured once, so a room resized by one of these events keeps its old bounds until the next
    // check.
    const Rect bounds{0.0f, 0.0f, static_cast<float>(room->width), static_cast<float>(room->height)};
    CheckOutside(bounds);
    CheckBoundary(bounds);
    CheckViews(room);
}

void Run_DispatchAsyncEvent(int32_t number)
{
    // Other numbers are dropped before sequences or instances hear of them.
    if (!IsAsyncEventNumber(number)) {
        return;
    }
    // Sequences receive the event before the instances do.
    HookTable_Call(Room_GetServiceHooks(), &RoomServiceHooks::sequenceEvent, EVENT_OTHER, number);
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_OTHER, number, stamp, kPassSkipFlags, [number](CInstance* instance) {
        PerformEventDirect(instance, instance, instance->objectIndex, EVENT_OTHER, number);
    });
}
