// SequencePathMap: insertion with Robin Hood displacement and growth, lookups, and removal by backward shift.
#include "Files/Sequence/SequencePathMap.h"

#include <utility>

#include "Files/Support/Support_Assert.h"

namespace {

// Slots at construction: a sequence instance's tracks seldom own more than a handful of things.
constexpr int32_t kInitialCapacity = 8;
// Grow past 60 % full: Robin Hood probes stay short below that load.
constexpr double kGrowLoad = 0.6;
// A probe longer than this grows the table early, unless it is under 40 % full (a clustered hash
// set then, which doubling would not shorten much).
constexpr int32_t kLongProbe = 16;
constexpr double kLowLoad = 0.4;
constexpr uint32_t kHashMask = 0x7FFFFFFFu;

}  // namespace

template <class Value>
SequencePathMap<Value>::SequencePathMap(ReleaseValue release) : m_release(release)
{
    Allocate(kInitialCapacity);
}

template <class Value>
SequencePathMap<Value>::~SequencePathMap()
{
    // Entry has no destructor, so delete[] alone would leak the items of the paths.
    for (int32_t i = 0; i < m_capacity; ++i) {
        SequencePath_Free(&m_entries[i].path);
    }
    delete[] m_entries;
}

template <class Value>
void SequencePathMap<Value>::Allocate(int32_t capacity)
{
    m_entries = new Entry[static_cast<size_t>(capacity)];
    m_capacity = capacity;
    // The mask works only for a power of two, which starting at 8 and doubling keeps.
    m_mask = capacity - 1;
    // Both limits round down: 8 slots give 4 and 3, 16 slots give 9 and 6. Insert tests the count
    // before adding, so 8 slots take five entries and the sixth insertion grows the table.
    m_growLimit = static_cast<int32_t>(kGrowLoad * capacity);
    m_lowLimit = static_cast<int32_t>(kLowLoad * capacity);
}

template <class Value>
uint32_t SequencePathMap<Value>::StoredHash(const SequencePathItems& path)
{
    // 0 marks an empty slot: a path hashing to it is stored as 1 (found again through the path).
    const uint32_t hash = SequencePath_Hash(path) & kHashMask;
    return hash == 0 ? 1u : hash;
}

template <class Value>
int32_t SequencePathMap<Value>::Distance(uint32_t hash, int32_t slot) const
{
    // Adding the capacity keeps the difference positive across the wrap: with 8 slots, home 6 and
    // slot 1 give 1 - 6 + 8 = 3.
    return (slot - static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask)) + m_capacity) & m_mask;
}

template <class Value>
void SequencePathMap<Value>::Grow()
{
    Entry* old = m_entries;
    const int32_t oldCapacity = m_capacity;
    Allocate(oldCapacity == 0 ? kInitialCapacity : oldCapacity * 2);
    m_count = 0;
    // Place only ever raises this, so it restarts at 0 to be measured again for the larger table.
    m_longestProbe = 0;
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash != 0) {
            ++m_count;
            // The stored hash is reused and the path's items pass to the new slot, which is why
            // the old array is deleted below without freeing any path.
            Place(std::move(old[i]));
        }
    }
    delete[] old;
}

template <class Value>
void SequencePathMap<Value>::Place(Entry carried)
{
    // Expects a path that is not in the table yet and at least one empty slot; counting the entry
    // is left to the caller.
    int32_t slot = static_cast<int32_t>(carried.hash & static_cast<uint32_t>(m_mask));
    for (int32_t probe = 0;; ++probe, slot = (slot + 1) & m_mask) {
        SUPPORT_ASSERT(probe < m_capacity);
        // Find gives up after this many steps, so it must cover every entry placed, the displaced
        // ones included. Erasing does not lower it.
        if (probe > m_longestProbe) {
            m_longestProbe = probe;
        }
        Entry& here = m_entries[slot];
        if (here.hash == 0) {
            here = carried;
            return;
        }
        const int32_t theirs = Distance(here.hash, slot);
        // The entry nearer its home gives way: one carried 2 steps takes the slot of one at
        // distance 0, and the walk goes on with the evicted entry, whose distance is 1 at the next
        // slot.
        if (theirs < probe) {
            std::swap(here, carried);
            probe = theirs;
        }
    }
}

template <class Value>
void SequencePathMap<Value>::Insert(SequencePathItems* path, const Value& value)
{
    // Growth comes before the home slot is worked out, since it changes the mask. It is also
    // tested when the path turns out to be present already.
    if (m_capacity == 0 || m_count > m_growLimit || (m_longestProbe > kLongProbe && m_count > m_lowLimit)) {
        Grow();
    }
    Entry carried;
    carried.value = value;
    carried.hash = StoredHash(*path);
    carried.path = *path;
    *path = SequencePathItems{};
    // The same path replaces its entry in place; it can only lie between its home and the first slot
    // whose entry is nearer its own home than the probe.
    int32_t slot = static_cast<int32_t>(carried.hash & static_cast<uint32_t>(m_mask));
    for (int32_t probe = 0; probe < m_capacity; ++probe, slot = (slot + 1) & m_mask) {
        Entry& here = m_entries[slot];
        if (here.hash == 0 || Distance(here.hash, slot) < probe) {
            break;
        }
        if (here.hash == carried.hash && SequencePath_Equal(here.path, carried.path)) {
            // The old value is released before it is overwritten, and the old path is freed
            // because the table now owns the one passed in. The hash is equal and the count stays.
            if (m_release != nullptr) {
                m_release(&here.value);
            }
            SequencePath_Free(&here.path);
            here.path = carried.path;
            here.value = carried.value;
            return;
        }
    }
    ++m_count;
    Place(carried);
}

template <class Value>
int32_t SequencePathMap<Value>::Find(const SequencePathItems& path) const
{
    if (m_capacity == 0) {
        return -1;
    }
    const uint32_t hash = StoredHash(path);
    int32_t slot = static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask));
    for (int32_t probe = 0; probe <= m_longestProbe; ++probe, slot = (slot + 1) & m_mask) {
        const Entry& here = m_entries[slot];
        // No entry lies beyond a gap in its probe run, because EraseAt closes the gaps it makes.
        if (here.hash == 0) {
            return -1;
        }
        if (here.hash == hash && SequencePath_Equal(here.path, path)) {
            return slot;
        }
    }
    return -1;
}

template <class Value>
void SequencePathMap<Value>::EraseAt(int32_t slot)
{
    // The -1 of a failed Find may be passed straight in and does nothing.
    if (slot < 0 || slot >= m_capacity || m_entries[slot].hash == 0) {
        return;
    }
    if (m_release != nullptr) {
        m_release(&m_entries[slot].value);
    }
    SequencePath_Free(&m_entries[slot].path);
    for (;;) {
        const int32_t next = (slot + 1) & m_mask;
        Entry& follower = m_entries[next];
        // Shifting stops at an empty slot or an entry already at home. With homes 2, 2, 4 in slots
        // 2, 3, 4, erasing slot 2 moves slot 3 back and leaves slot 4 alone.
        if (follower.hash == 0 || Distance(follower.hash, next) == 0) {
            break;
        }
        m_entries[slot] = follower;
        // The path's items now belong to the slot before; clearing this one keeps a single owner.
        follower = Entry{};
        slot = next;
    }
    m_entries[slot] = Entry{};
    --m_count;
}

template <class Value>
void SequencePathMap<Value>::SetSlot(int32_t slot, uint32_t hash, const SequencePathItems& path, const Value& value)
{
    // The slot is the caller's choice: Find reaches the entry only if the slots from the hash's
    // home up to this one are occupied.
    SUPPORT_ASSERT(slot >= 0 && slot < m_capacity && m_entries[slot].hash == 0 && hash != 0);
    Entry& here = m_entries[slot];
    here.value = value;
    here.hash = hash;
    SequencePath_Copy(path, &here.path);
    ++m_count;
    const int32_t probe = Distance(hash, slot);
    if (probe > m_longestProbe) {
        m_longestProbe = probe;
    }
}

template <class Value>
void SequencePathMap<Value>::Clear()
{
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (m_entries[i].hash != 0 && m_release != nullptr) {
            m_release(&m_entries[i].value);
        }
        SequencePath_Free(&m_entries[i].path);
    }
    delete[] m_entries;
    // With capacity 0, Find returns -1 at once and the next Insert allocates 8 slots again.
    m_entries = nullptr;
    m_capacity = 0;
    m_count = 0;
    m_mask = 0;
    m_growLimit = 0;
    m_lowLimit = 0;
    m_longestProbe = 0;
}

// The member bodies live in this file, so a new value type needs a line here and an extern one in
// the header, or linking fails.
template class SequencePathMap<SequenceAudioEntry>;
template class SequencePathMap<SequenceInstanceEntry>;
template class SequencePathMap<SequenceParticleEntry>;
