// CTimeLine: moments kept in ascending step order, searched by binary search.
#include "Files/Object/CTimeLine.h"

#include "Files/Object/CEvent.h"
#include "Files/Object/TimeLine.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"

#include <algorithm>
#include <numeric>

namespace {

// A record's header (name, moment count) and each moment (step, action list).
constexpr uint64_t kRecordHeaderBytes = 8;
constexpr uint64_t kMomentBytes = 8;

}  // namespace

CTimeLine::~CTimeLine()
{
    Clear();
}

int32_t CTimeLine::GetMomentTime(int32_t i) const
{
    // A moment may really be at step 0, so the result alone does not tell a bad index from a
    // moment there.
    return i >= 0 && i < GetMomentCount() ? steps[static_cast<size_t>(i)] : 0;
}

TimeLineEntry CTimeLine::GetMomentEntry(int32_t i) const
{
    // Taking front is valid because a moment always has at least one entry.
    return i >= 0 && i < GetMomentCount() ? entries[static_cast<size_t>(i)].front() : 0;
}

std::span<const TimeLineEntry> CTimeLine::GetMomentEntries(int32_t i) const
{
    if (i < 0 || i >= GetMomentCount()) {
        return {};
    }
    // The span looks straight into the moment's vector, so it must not be used after the moments
    // are edited.
    return entries[static_cast<size_t>(i)];
}

int32_t CTimeLine::FindMoment(int32_t step) const
{
    // Where several moments share a step, this gives the first of them.
    auto found = std::lower_bound(steps.begin(), steps.end(), step);
    return found != steps.end() && *found == step ? static_cast<int32_t>(found - steps.begin()) : -1;
}

int32_t CTimeLine::FirstMomentFrom(double position) const
{
    // Compared as doubles, so a fractional position is not cut off. With steps 10, 20 and 30,
    // position 15 gives 1, 20 also gives 1, and 31 gives 3, the count.
    auto found = std::lower_bound(steps.begin(), steps.end(), position,
                                  [](int32_t step, double value) { return static_cast<double>(step) < value; });
    return static_cast<int32_t>(found - steps.begin());
}

int32_t CTimeLine::LastMomentUpTo(double position) const
{
    // Finds the first step beyond position and goes back one. With steps 10, 20 and 30, position
    // 20 gives 1, 25 also gives 1, and 5 gives -1.
    auto found = std::upper_bound(steps.begin(), steps.end(), position,
                                  [](double value, int32_t step) { return value < static_cast<double>(step); });
    return static_cast<int32_t>(found - steps.begin()) - 1;
}

void CTimeLine::AddScriptMoment(int32_t step, int32_t scriptIndex)
{
    auto place = std::lower_bound(steps.begin(), steps.end(), step);
    if (place != steps.end() && *place == step) {
        return;
    }
    // Taken before the insert, which invalidates place. Both vectors get the new element at the
    // same index, because steps[i] and entries[i] describe one moment.
    const auto at = place - steps.begin();
    steps.insert(place, step);
    entries.insert(entries.begin() + at, Moment{TimeLine_ScriptEntry(scriptIndex)});
}

void CTimeLine::AddScriptToMoment(int32_t step, int32_t scriptIndex)
{
    const int32_t moment = FindMoment(step);
    if (moment >= 0) {
        // Script index 4 is stored as 9; the odd value tells it from an event pointer, so
        // releasing it later deletes nothing.
        entries[static_cast<size_t>(moment)].push_back(TimeLine_ScriptEntry(scriptIndex));
    }
}

void CTimeLine::SetMomentScript(int32_t step, int32_t scriptIndex)
{
    const int32_t moment = FindMoment(step);
    if (moment < 0) {
        return;
    }
    Moment previous{TimeLine_ScriptEntry(scriptIndex)};
    // The new entry is in place before the old ones are released, so this moment no longer refers
    // to an event at the time it is given up.
    previous.swap(entries[static_cast<size_t>(moment)]);
    ReleaseMoment(previous);
}

void CTimeLine::RemoveMoment(int32_t step)
{
    const int32_t moment = FindMoment(step);
    if (moment < 0) {
        return;
    }
    // Moved out first, so the entries outlive the erase and are released once the moment is gone
    // from both vectors.
    const Moment previous = std::move(entries[static_cast<size_t>(moment)]);
    steps.erase(steps.begin() + moment);
    entries.erase(entries.begin() + moment);
    ReleaseMoment(previous);
}

void CTimeLine::Clear()
{
    std::vector<Moment> dropped;
    // Emptied before releasing, so no moment of this timeline still refers to an event being
    // released.
    dropped.swap(entries);
    steps.clear();
    for (const Moment& moment : dropped) {
        ReleaseMoment(moment);
    }
}

// Does not look at the order, so Sort must run before any search by step. A CEvent contains a
// pointer, so its address is even and the entry is not taken for a script.
void CTimeLine::AppendEvent(int32_t step, CEvent* event)
{
    steps.push_back(step);
    entries.push_back(Moment{static_cast<TimeLineEntry>(reinterpret_cast<uintptr_t>(event))});
}

void CTimeLine::Sort()
{
    if (std::is_sorted(steps.begin(), steps.end())) {
        return;
    }
    // Sorts indices rather than the steps, so that one order can be applied to both vectors. Steps
    // 30, 10, 20 give the order 1, 2, 0.
    std::vector<size_t> order(steps.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return steps[a] < steps[b]; });
    std::vector<int32_t> sortedSteps;
    std::vector<Moment> sortedEntries;
    for (size_t i : order) {
        sortedSteps.push_back(steps[i]);
        sortedEntries.push_back(std::move(entries[i]));
    }
    steps.swap(sortedSteps);
    entries.swap(sortedEntries);
}

bool CTimeLine::Load(DataReader& reader, uint32_t recordOffset, int32_t index, const char** name)
{
    Clear();
    *name = reader.Name(reader.U32(recordOffset, "a record"), "a name");
    const auto momentCount = static_cast<int32_t>(reader.U32(uint64_t{recordOffset} + 4, "a record"));
    // The count is read unsigned, so values from 0x80000000 up turn negative here and are refused.
    if (momentCount < 0) {
        return reader.Fail("a moment count");
    }
    const uint64_t moments = uint64_t{recordOffset} + kRecordHeaderBytes;
    // Checks the whole moment array before the loop, so an oversized count fails before any event
    // is made.
    if (reader.Records(moments, static_cast<uint64_t>(momentCount), kMomentBytes, "the moments") == nullptr) {
        return false;
    }
    for (int32_t k = 0; k < momentCount; ++k) {
        // Moment 2 starts at recordOffset + 8 + 16, with its step first and its action list offset
        // 4 bytes on.
        const uint64_t moment = moments + kMomentBytes * static_cast<uint64_t>(k);
        auto* event = new CEvent(index);
        if (!event->Load(reader, reader.U32(moment + 4, "a moment"))) {
            // This event is in no moment yet, so nothing else would free it. Those appended
            // earlier stay with the timeline and go with its next Clear.
            delete event;
            return false;
        }
        AppendEvent(reader.I32(moment, "a moment"), event);
    }
    Sort();
    return true;
}

void CTimeLine::PrepareMoments(int32_t index) const
{
    // Moment events have nothing to prepare; each is published as it would be while it runs.
    for (int32_t moment = 0; moment < GetMomentCount(); ++moment) {
        Event_SetCurrent(CurrentEvent{EVENT_TYPE_TIMELINE, GetMomentTime(moment), index});
    }
}

void CTimeLine::ReleaseEntry(TimeLineEntry entry)
{
    // Null for script references and for an entry of 0, neither of which has an event to release.
    if (CEvent* event = TimeLineEntry_Event(entry)) {
        TimeLine_ReleaseEvent(event);
    }
}

void CTimeLine::ReleaseMoment(const Moment& moment)
{
    for (TimeLineEntry entry : moment) {
        ReleaseEntry(entry);
    }
}
