// Playback-end records per source: registered at a start, retired when the source stops.
#include "KVAL/src/PlaybackEndTracker.h"

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"

#include <algorithm>

namespace {

// The source name of a voice slot; false without a source table or outside it.
bool SourceOfSlot(int32_t sourceIndex, uint32_t* out)
{
    const std::vector<uint32_t>& names = KVAL_State().SourceNames;
    if (sourceIndex < 0 || size_t(sourceIndex) >= names.size()) {
        return false;
    }
    *out = names[size_t(sourceIndex)];
    return true;
}

}  // namespace

PlaybackEndTracker::PlaybackEndTracker() { KVAL_MutexCreate(&m_Lock); }

PlaybackEndTracker::~PlaybackEndTracker() { KVAL_MutexDestroy(&m_Lock); }

// New records join at the back, so each deque runs from the oldest start to the newest; Resolve
// relies on that when it retires from the front. A slot without a source leaves the tracker
// unchanged.
void PlaybackEndTracker::Register(int32_t sourceIndex, int32_t voiceId, int32_t soundId)
{
    uint32_t source = 0;
    if (!SourceOfSlot(sourceIndex, &source)) {
        return;
    }
    KVALScopedLock lock(m_Lock);
    m_Records[source].push_back({voiceId, soundId, false});
}

void PlaybackEndTracker::Drop(int32_t sourceIndex, int32_t voiceId)
{
    uint32_t source = 0;
    if (!SourceOfSlot(sourceIndex, &source)) {
        return;
    }
    KVALScopedLock lock(m_Lock);
    auto found = m_Records.find(source);
    if (found == m_Records.end()) {
        return;
    }
    std::deque<PlaybackEndRecord>& records = found->second;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const PlaybackEndRecord& record) { return record.VoiceId == voiceId; }),
                  records.end());
    // A pending entry beyond the records left would retire the next voice's record.
    const size_t pending = size_t(std::count(m_Pending.begin(), m_Pending.end(), source));
    if (pending > records.size()) {
        // The last pending entry of the source goes, so earlier entries keep their turn. base()
        // points one past the element found, hence the - 1. With A, B, A pending and one record of
        // A left, the second A is erased and A, B remain.
        m_Pending.erase(std::find(m_Pending.rbegin(), m_Pending.rend(), source).base() - 1);
    }
}

// The caller holds m_Lock, as OnSourcesStopped does; this method doesn't take it.
bool PlaybackEndTracker::AppendPending(uint32_t source)
{
    auto found = m_Records.find(source);
    const size_t records = found == m_Records.end() ? 0 : found->second.size();
    const size_t pending = size_t(std::count(m_Pending.begin(), m_Pending.end(), source));
    // With two records and two entries pending, a third report is refused; otherwise Resolve would
    // meet an empty deque.
    if (pending >= records) {
        return false;
    }
    m_Pending.push_back(source);
    return true;
}

void PlaybackEndTracker::MarkStopped(int32_t sourceIndex)
{
    uint32_t source = 0;
    if (!SourceOfSlot(sourceIndex, &source)) {
        return;
    }
    KVALScopedLock lock(m_Lock);
    auto found = m_Records.find(source);
    // Resolve can leave an empty deque in the map, and back() needs at least one element.
    if (found == m_Records.end() || found->second.empty()) {
        return;
    }
    const size_t pending = size_t(std::count(m_Pending.begin(), m_Pending.end(), source));
    // The same count rule as in AppendPending: a second stop of a source with one record adds
    // nothing.
    if (pending < found->second.size()) {
        found->second.back().Stopped = true;
        m_Pending.push_back(source);
    }
}

// Stopped is not touched here, so a sound that ran out by itself ends with the false that Register
// stored.
void PlaybackEndTracker::OnSourcesStopped(std::vector<uint32_t>& sources)
{
    KVALScopedLock lock(m_Lock);
    for (uint32_t source : sources) {
        AppendPending(source);
    }
    sources.clear();
}

// Retires in the order the stops were reported, one record per pending entry, and queues the
// records for PopEnded.
void PlaybackEndTracker::Resolve()
{
    KVALScopedLock lock(m_Lock);
    while (!m_Pending.empty()) {
        const uint32_t source = m_Pending.front();
        m_Pending.pop_front();
        std::deque<PlaybackEndRecord>& records = m_Records[source];
        KVAL_ASSERT(!records.empty());
        if (!records.empty()) {
            m_Ended.push_back(records.front());
            records.pop_front();
        }
    }
}

void PlaybackEndTracker::FlushAll()
{
    KVALScopedLock lock(m_Lock);
    for (auto& [source, records] : m_Records) {
        // The loop copies each record, so the flag is set on the copy that goes to m_Ended.
        for (PlaybackEndRecord record : records) {
            record.Stopped = true;
            m_Ended.push_back(record);
        }
    }
    m_Records.clear();
    // Entries kept here would name sources whose records are gone, and the next Resolve would
    // assert.
    m_Pending.clear();
}

bool PlaybackEndTracker::PopEnded(PlaybackEndRecord* out)
{
    KVALScopedLock lock(m_Lock);
    if (m_Ended.empty()) {
        return false;
    }
    *out = m_Ended.front();
    m_Ended.pop_front();
    return true;
}

// A stopped voice still counts until Resolve moves its record to the ended queue.
size_t PlaybackEndTracker::RecordCount(int32_t sourceIndex)
{
    uint32_t source = 0;
    if (!SourceOfSlot(sourceIndex, &source)) {
        return 0;
    }
    KVALScopedLock lock(m_Lock);
    auto found = m_Records.find(source);
    return found == m_Records.end() ? 0 : found->second.size();
}
