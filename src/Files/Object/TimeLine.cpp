// The timeline table, the TMLN loader, and performing one moment.
#include "Files/Object/TimeLine.h"

#include "Files/Code/Script.h"
#include "Files/Object/CEvent.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RoomChange.h"
#include "Files/Runner/DataReader.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Object/CTimeLine.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Room for "__newtimeline" and any index.
constexpr size_t kNewNameBytes = 32;

// One table entry. A deleted timeline leaves its slot behind with null pointers, so the indexes of
// the others do not shift.
struct TimeLineSlot {
    CTimeLine* timeline;
    const char* name;
    bool ownsName;  // added at run time; names from the game data are never freed
};

// The timeline subsystem: the table, and the records that must outlive the moments running now.
struct TimeLineState {
    std::vector<TimeLineSlot> slots;
    // Depth of nested moments: a moment whose code performs another one brings it to 2. Deletions
    // are deferred while it is above 0.
    int32_t runningMoments = 0;
    std::vector<CEvent*> deadEvents;
    std::vector<CTimeLine*> deadTimeLines;
};

TimeLineState g_TimeLines;


// Releases the timeline and, if owned, its name, then blanks the slot. A slot whose timeline is
// already null is fine, and TimeLine_Delete relies on that.
void FreeSlot(TimeLineSlot& slot)
{
    delete slot.timeline;
    if (slot.ownsName) {
        MEMORY_FREE(const_cast<char*>(slot.name));
    }
    slot = TimeLineSlot{nullptr, nullptr, false};
}

// Frees what moments that have ended no longer need.
void FreeDeadRecords()
{
    std::vector<CTimeLine*> timelines;
    // The swap empties the shared list before a record is deleted, so the loop walks a private
    // list that nothing run by a delete can change.
    timelines.swap(g_TimeLines.deadTimeLines);
    for (CTimeLine* timeline : timelines) {
        delete timeline;
    }
    std::vector<CEvent*> events;
    events.swap(g_TimeLines.deadEvents);
    for (CEvent* event : events) {
        delete event;
    }
}

// One running moment: records released meanwhile are freed when the outermost one ends.
class RunningMomentScope {
public:
    RunningMomentScope() { ++g_TimeLines.runningMoments; }
    ~RunningMomentScope()
    {
        // With two nested moments the inner end brings the count from 2 to 1 and frees nothing;
        // the outer end reaches 0 and frees what both left behind.
        if (--g_TimeLines.runningMoments == 0) {
            FreeDeadRecords();
        }
    }
    RunningMomentScope(const RunningMomentScope&) = delete;
    RunningMomentScope& operator=(const RunningMomentScope&) = delete;
};

// One code of a moment: a script reference or a loaded event.
void RunMomentEntry(CInstance* self, CInstance* other, TimeLineEntry entry)
{
    if (entry == 0) {
        return;
    }
    if (TimeLineEntry_IsScript(entry)) {
        // The shift drops the lowest bit, so an entry of 15 gives 7. A number below the script
        // base is a plain script index and is moved up into the range of script ids.
        auto id = static_cast<int32_t>(entry >> 1);
        if (id < FUNCTION_ID_SCRIPT_BASE) {
            id += FUNCTION_ID_SCRIPT_BASE;
        }
        ScopedRValue result;
        Script_Perform(id, self, other, 0, &result.value, nullptr);
    } else {
        TimeLineEntry_Event(entry)->Execute(self, other);
    }
}

}  // namespace

void TimeLine_Init()
{
    TimeLine_Free();
}

void TimeLine_Free()
{
    for (TimeLineSlot& slot : g_TimeLines.slots) {
        FreeSlot(slot);
    }
    // Swapping with an empty vector also gives back the storage, which clear() would keep.
    std::vector<TimeLineSlot>().swap(g_TimeLines.slots);
    // Frees the deferred records without looking at the depth of running moments, so call this
    // function only when no moment is running.
    FreeDeadRecords();
}

bool TimeLine_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("TMLN", payload, length);
    const DataWords offsets = chunk.List(0, "the timeline list");
    if (!chunk.Ok()) {
        return false;
    }
    // The old table is dropped only after the new offset list proved readable; a bad list leaves
    // the loaded timelines in place.
    TimeLine_Free();
    g_TimeLines.slots.assign(offsets.count, TimeLineSlot{nullptr, nullptr, false});
    DataReader reader("TMLN");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        // An unused index keeps its blank slot, so timeline numbers stay equal to list positions.
        if (offsets[i] == 0) {
            continue;
        }
        auto* timeline = new CTimeLine();
        const char* name = nullptr;
        reader.SetRecord("timeline", i);
        if (!timeline->Load(reader, offsets[i], static_cast<int32_t>(i), &name)) {
            // The failed timeline is not in the table yet and must be deleted here. Those loaded
            // before it stay in their slots until TimeLine_Free.
            delete timeline;
            return false;
        }
        g_TimeLines.slots[i] = TimeLineSlot{timeline, name, false};
    }
    return true;
}

bool TimeLine_Prepare()
{
    // Built from the event that is current now, so leaving the function puts it back after the
    // moments have published their own.
    CurrentEventScope restore(Event_GetCurrent());
    for (int32_t index = 0; index < TimeLine_Count(); ++index) {
        if (const CTimeLine* timeline = TimeLine_Get(index)) {
            timeline->PrepareMoments(index);
        }
    }
    return true;
}

int32_t TimeLine_Count()
{
    return static_cast<int32_t>(g_TimeLines.slots.size());
}

int32_t TimeLine_CountExisting()
{
    int32_t count = 0;
    for (const TimeLineSlot& slot : g_TimeLines.slots) {
        count += slot.timeline != nullptr ? 1 : 0;
    }
    return count;
}

CTimeLine* TimeLine_Get(int32_t index)
{
    return index >= 0 && index < TimeLine_Count() ? g_TimeLines.slots[static_cast<size_t>(index)].timeline : nullptr;
}

bool TimeLine_Exists(int32_t index)
{
    return TimeLine_Get(index) != nullptr;
}

const char* TimeLine_GetName(int32_t index)
{
    // The existence check comes first because it also proves the index valid for the direct access
    // that follows.
    if (!TimeLine_Exists(index) || g_TimeLines.slots[static_cast<size_t>(index)].name == nullptr) {
        return "<undefined>";
    }
    return g_TimeLines.slots[static_cast<size_t>(index)].name;
}

int32_t TimeLine_FindByName(const char* name)
{
    // A null name ends the loop before its first pass and gives -1.
    for (int32_t i = 0; name != nullptr && i < TimeLine_Count(); ++i) {
        const TimeLineSlot& slot = g_TimeLines.slots[static_cast<size_t>(i)];
        if (slot.timeline != nullptr && slot.name != nullptr && std::strcmp(slot.name, name) == 0) {
            return i;
        }
    }
    return -1;
}

void TimeLine_GetIds(std::vector<int32_t>& ids)
{
    // Appends to the caller's vector without clearing it, in ascending order and without the empty
    // slots.
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        if (TimeLine_Exists(i)) {
            ids.push_back(i);
        }
    }
}

int32_t TimeLine_Add()
{
    // Taken before the push, so it is both the new slot's index and the number in the name: with
    // 12 slots the new one is 12, "__newtimeline12". Empty slots are not reused.
    const int32_t index = TimeLine_Count();
    char name[kNewNameBytes];
    std::snprintf(name, sizeof(name), "__newtimeline%d", index);
    // The name buffer lives on the stack, so the slot gets its own copy and is marked to free it.
    g_TimeLines.slots.push_back(TimeLineSlot{new CTimeLine(), String_Duplicate(name), true});
    return index;
}

int32_t TimeLine_Append(CTimeLine* timeline, const char* name)
{
    // The table takes over the timeline and deletes it later, but not the name, which must stay
    // valid as long as the slot uses it.
    g_TimeLines.slots.push_back(TimeLineSlot{timeline, name, false});
    return TimeLine_Count() - 1;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) {
        return false;
    }
    TimeLineSlot& slot = g_TimeLines.slots[static_cast<size_t>(index)];
    if (g_TimeLines.runningMoments > 0) {
        // A moment of this timeline may be the one deleting it: its record must outlive the moment.
        g_TimeLines.deadTimeLines.push_back(slot.timeline);
        // With the pointer cleared, FreeSlot below deletes no timeline but still releases an owned
        // name. The index reads as not existing at once, even while the moment goes on.
        slot.timeline = nullptr;
    }
    FreeSlot(slot);
    return true;
}

void TimeLine_ReleaseEvent(CEvent* event)
{
    if (g_TimeLines.runningMoments > 0) {
        g_TimeLines.deadEvents.push_back(event);
    } else {
        delete event;
    }
}

void PerformTimeLineMoment(CInstance* self, CInstance* other, int32_t index, int32_t moment)
{
    const CTimeLine* timeline = TimeLine_Get(index);
    // Checked once, before the first code. If a code of this moment asks for a room change, the
    // remaining codes of the moment still run.
    if (Run_GetPendingRoom() != ROOM_PENDING_NONE || timeline == nullptr) {
        return;
    }
    // A copy: the moment's codes may edit the timeline (its events outlive the run, see RunningMomentScope).
    std::vector<TimeLineEntry> entries;
    for (TimeLineEntry entry : timeline->GetMomentEntries(moment)) {
        entries.push_back(entry);
    }
    if (entries.empty()) {
        return;
    }
    // Declared before the current event scope, so it is destroyed after it: the previous event is
    // back in place before deferred records are freed.
    RunningMomentScope running;
    // The moment's step is read here, before the codes run, since they may edit or delete the
    // timeline. The loop below uses only the copied entries.
    CurrentEventScope current(CurrentEvent{EVENT_TYPE_TIMELINE, timeline->GetMomentTime(moment), index});
    for (TimeLineEntry entry : entries) {
        RunMomentEntry(self, other, entry);
    }
}
