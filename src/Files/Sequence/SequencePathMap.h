// SequencePathMap: an open-addressed table keyed by evaluation paths, with Robin Hood placement, that holds what one track occurrence owns.
#pragma once

#include <cstdint>

#include "Files/Sequence/SequencePath.h"

class CInstanceTrackKey;
class CParticleTrackKey;

// What an audio track's key keeps per occurrence.
struct SequenceAudioEntry {
    int32_t voice = -1;
    int32_t startMarker = 1;
    int32_t emitter = -1;
};

// What an instance track's key keeps per occurrence.
struct SequenceInstanceEntry {
    CInstanceTrackKey* key = nullptr;
    int32_t overrideObject = -1;
    int32_t instanceId = -1;
    uint8_t owned = 0;  // the sequence created the instance
};

// What a particle track keeps per occurrence: the key whose system is alive.
struct SequenceParticleEntry {
    CParticleTrackKey* key = nullptr;
    int32_t particleSystemId = -1;
};

template <class Value>
class SequencePathMap {
public:
    // Runs on a value that leaves the table (replaced or erased).
    using ReleaseValue = void (*)(Value* value);

    struct Entry {
        Value value{};
        SequencePathItems path;
        uint32_t hash = 0;  // the path hash with the top bit cleared; 0: empty
    };

    explicit SequencePathMap(ReleaseValue release = nullptr);
    // Frees the entries' paths and the storage; the release routine does not run.
    ~SequencePathMap();
    SequencePathMap(const SequencePathMap&) = delete;
    SequencePathMap& operator=(const SequencePathMap&) = delete;

    // Inserts or replaces the entry of the path; the path is taken over (and emptied).
    void Insert(SequencePathItems* path, const Value& value);
    // The slot of the entry whose hash and whole path match, or -1.
    int32_t Find(const SequencePathItems& path) const;
    // The entry of the path (hash and whole path matched), or null: two paths that share a hash never
    // share an entry.
    Entry* FindEntry(const SequencePathItems& path)
    {
        const int32_t slot = Find(path);
        return slot >= 0 ? &m_entries[slot] : nullptr;
    }
    // Removes the entry at the slot, shifting the displaced followers back.
    void EraseAt(int32_t slot);
    // Writes an entry into an empty slot with a fresh copy of the path.
    void SetSlot(int32_t slot, uint32_t hash, const SequencePathItems& path, const Value& value);
    // Releases every value, frees every path and the storage; the table is empty with no slots.
    void Clear();

    // Calls visit with the value of every occupied slot, in slot order.
    template <class Visit>
    void ForEachValue(Visit visit)
    {
        for (int32_t slot = 0; slot < m_capacity; ++slot) {
            if (Occupied(slot)) {
                visit(m_entries[slot].value);
            }
        }
    }

    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    Entry& At(int32_t slot) { return m_entries[slot]; }
    bool Occupied(int32_t slot) const { return m_entries != nullptr && m_entries[slot].hash != 0; }
    // The stored form of a path's hash: the top bit cleared, 0 kept for empty slots.
    static uint32_t StoredHash(const SequencePathItems& path);

private:
    // Allocates empty slots for the capacity and sets mask and both limits.
    void Allocate(int32_t capacity);
    void Grow();
    // Distance of the slot from the home of a hash, in probe order.
    int32_t Distance(uint32_t hash, int32_t slot) const;
    void Place(Entry carried);

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = 0;
    int32_t m_growLimit = 0;
    Entry* m_entries = nullptr;
    ReleaseValue m_release = nullptr;
    int32_t m_longestProbe = 0;
    int32_t m_lowLimit = 0;
};

extern template class SequencePathMap<SequenceAudioEntry>;
extern template class SequencePathMap<SequenceInstanceEntry>;
extern template class SequencePathMap<SequenceParticleEntry>;

using SequenceAudioMap = SequencePathMap<SequenceAudioEntry>;
using SequenceInstanceMap = SequencePathMap<SequenceInstanceEntry>;
using SequenceParticleMap = SequencePathMap<SequenceParticleEntry>;
