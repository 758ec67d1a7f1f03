// The records of voices whose sound ended or was stopped, per source, until the engine reports them.
#pragma once

#include "KVAL/src/KVALPlatform.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

struct PlaybackEndRecord {
    int32_t VoiceId = 0;
    int32_t SoundId = 0;
    bool Stopped = false;
};

// Every operation takes the tracker's mutex: the mixing thread reports stopped sources.
class PlaybackEndTracker {
public:
    PlaybackEndTracker();
    ~PlaybackEndTracker();
    PlaybackEndTracker(const PlaybackEndTracker&) = delete;
    PlaybackEndTracker& operator=(const PlaybackEndTracker&) = delete;

    // Voice slots name their source through the engine's source table; no table, no change.
    void Register(int32_t sourceIndex, int32_t voiceId, int32_t soundId);
    // Drops the slot's record of voiceId wherever it stands (a start that failed, a failed stream).
    void Drop(int32_t sourceIndex, int32_t voiceId);
    void MarkStopped(int32_t sourceIndex);
    // The mixer's sources that stopped by themselves; empties the list.
    void OnSourcesStopped(std::vector<uint32_t>& sources);
    // Moves the oldest record of each pending source to the ended queue.
    void Resolve();
    // Every record ends, flagged stopped.
    void FlushAll();
    // The oldest ended record; false when there is none.
    bool PopEnded(PlaybackEndRecord* out);
    size_t RecordCount(int32_t sourceIndex);

private:
    // The count rule: a source is pending at most once per record it holds.
    bool AppendPending(uint32_t source);

    KVALMutexHolder m_Lock;
    std::map<uint32_t, std::deque<PlaybackEndRecord>> m_Records;
    std::deque<uint32_t> m_Pending;
    std::deque<PlaybackEndRecord> m_Ended;
};
