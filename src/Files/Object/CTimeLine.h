// CTimeLine: a timeline asset, its moments in step order and their queries and edits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class CEvent;
class DataReader;

// A moment's entry: a CEvent pointer, a script reference (script index x 2 + 1), or 0.
using TimeLineEntry = uint64_t;

constexpr TimeLineEntry TimeLine_ScriptEntry(int32_t scriptIndex)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(scriptIndex)) * 2 + 1;
}
constexpr bool TimeLineEntry_IsScript(TimeLineEntry entry)
{
    return (entry & 1) != 0;
}
inline CEvent* TimeLineEntry_Event(TimeLineEntry entry)
{
    return TimeLineEntry_IsScript(entry) ? nullptr : reinterpret_cast<CEvent*>(static_cast<uintptr_t>(entry));
}

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t GetMomentCount() const { return static_cast<int32_t>(steps.size()); }
    // Step and first entry of moment i; 0 outside 0 .. count - 1.
    int32_t GetMomentTime(int32_t i) const;
    TimeLineEntry GetMomentEntry(int32_t i) const;
    // Every entry of moment i in running order; empty outside 0 .. count - 1.
    std::span<const TimeLineEntry> GetMomentEntries(int32_t i) const;
    // The moment with exactly that step, or -1.
    int32_t FindMoment(int32_t step) const;
    // The first moment whose step is at least position; the count when none.
    int32_t FirstMomentFrom(double position) const;
    // The last moment whose step is at most position; -1 when none.
    int32_t LastMomentUpTo(double position) const;

    // A new moment with the script in step order, unless the step has a moment already.
    void AddScriptMoment(int32_t step, int32_t scriptIndex);
    // The moment with exactly that step runs the script after its other entries; nothing without
    // such a moment.
    void AddScriptToMoment(int32_t step, int32_t scriptIndex);
    // The moment with exactly that step runs only the script from now on; nothing without such a moment.
    void SetMomentScript(int32_t step, int32_t scriptIndex);
    // Removes the moment with exactly that step, if any.
    void RemoveMoment(int32_t step);
    // Removes every moment.
    void Clear();
    // Appends a moment with an event entry (owned). Loading appends in record order, then Sort.
    void AppendEvent(int32_t step, CEvent* event);
    // Orders the moments by step, keeping the order of equal steps: every query relies on it.
    void Sort();

    // Replaces the moments with those of the TMLN record at an image offset (events owned by
    // timeline index), sorted; the record's name in the game data goes to name. False when the
    // record or a moment's action list does not lie inside the game data.
    bool Load(DataReader& reader, uint32_t recordOffset, int32_t index, const char** name);
    // Publishes each moment as the current event (timeline index) while it would prepare.
    void PrepareMoments(int32_t index) const;

private:
    // A moment's entries in running order (never empty).
    using Moment = std::vector<TimeLineEntry>;

    // Drops an entry: a script reference simply goes, an event is deleted once no moment runs it.
    static void ReleaseEntry(TimeLineEntry entry);
    static void ReleaseMoment(const Moment& moment);

    std::vector<Moment> entries;
    std::vector<int32_t> steps;  // ascending
};
