// SequenceEventQueues: the three queues of passed event keyframes (messages, moments, sprite messages) and the search for the keyframes one move of a head passed.
#pragma once

#include <cstdint>

#include "Files/Sequence/CMessageEventKey.h"
#include "Files/Sequence/CMomentEventKey.h"
#include "Files/Sequence/KeyframeStore.h"
#include "Platform/MemoryManager.h"

struct CSequenceInstance;

// A growable array kept from frame to frame: an append to a full array doubles its capacity (from 1);
// emptying keeps the storage, so a steady frame allocates nothing.
template <class Entry>
struct SequenceEventQueue {
    Entry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    // False, with the entry dropped, when no room could be had.
    bool Append(const Entry& entry)
    {
        if (count == capacity) {
            const int32_t grown = capacity == 0 ? 1 : capacity * 2;
            auto* moved = static_cast<Entry*>(MEMORY_REALLOC(entries, sizeof(Entry) * static_cast<uint64_t>(grown)));
            if (moved == nullptr) {
                return false;
            }
            entries = moved;
            capacity = grown;
        }
        entries[count++] = entry;
        return true;
    }
    void Empty() { count = 0; }
    // Gives the storage back (end of the game, tests).
    void Free()
    {
        MEMORY_FREE(entries);
        entries = nullptr;
        count = 0;
        capacity = 0;
    }
};

// A message keyframe passed, with the element id (or sprite-event id) it is broadcast for.
struct SequenceMessageEntry {
    Keyframe<CMessageEventKey>* keyframe;
    int32_t id;
};

// A moment keyframe passed by an instance. The id lets the run tell an instance removed since the
// queueing (by a broadcast handler) from the one queued: a removed instance runs nothing.
struct SequenceMomentEntry {
    Keyframe<CMomentEventKey>* keyframe;
    CSequenceInstance* instance;
    int32_t instanceId;
};

extern SequenceEventQueue<SequenceMessageEntry> g_SequenceMessageEventQueue;
extern SequenceEventQueue<SequenceMomentEntry> g_SequenceMomentQueue;
extern SequenceEventQueue<SequenceMessageEntry> g_SpriteMessageEventQueue;

// The head's step per update for a speed of a sequence (per second: divided by the game speed in
// double, kept in single precision), times the scale unless it is 0. A negative step comes back
// positive with the direction turned.
float SequenceEvents_Step(float playbackSpeed, int32_t speedType, double gameSpeed, float scale, float* direction);

// The keyframes of the store passed moving from start to end (boundary included), in the order they
// were passed, each handed to visit(index); nothing for a missing or empty store.
template <class Visit>
void SequenceEvents_ForEachPassed(const IKeyframeStore* store, int32_t loopMode, float step, float length, float start,
                                  float end, float direction, bool wrapped, Visit visit)
{
    if (store == nullptr || store->GetCount() == 0) {
        return;
    }
    int32_t first[2];
    int32_t last[2];
    if (!store->FindKeysInRange(loopMode, 1.0f / step, length, start, end, direction, first, last, true, wrapped)) {
        return;
    }
    for (int32_t range = 0; range < 2; ++range) {
        if (first[range] == -1) {
            continue;
        }
        const int32_t by = first[range] <= last[range] ? 1 : -1;
        for (int32_t index = first[range];; index += by) {
            visit(index);
            if (index == last[range]) {
                break;
            }
        }
    }
}

// Empties the three queues and gives their storage back.
void SequenceEvents_FreeQueues();
