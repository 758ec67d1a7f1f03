// CSequenceBaseClass: the collected root of every sequence object, with the change stamps that let cached data rebuild lazily.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// The global change counter (starts at 1 and only grows).
uint32_t Sequence_GetChangeCounter();
// The counter's value, after which the counter moves on by one.
uint32_t Sequence_NextChangeStamp();

class CSequenceBaseClass : public KVObjectBase {
public:
    // Registers the object with the collector under its kind; both stamps take the next change stamp.
    explicit CSequenceBaseClass(int32_t objectKind);

    // Brings the own modified stamp up to date from the children (nothing for a plain object).
    virtual void RefreshModified() {}
    // Whether anything changed after the stamp; stamps compare as signed numbers.
    bool IsModifiedSince(uint32_t stamp);
    void MarkModified();

    // Release the variables, then delete the object (on the main thread).
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    uint32_t modifiedStamp;
    uint32_t syncedStamp;
};

// Queues an object for marking when it is there.
inline void Sequence_QueueMark(KVObjectBase* object)
{
    if (object != nullptr) {
        GC_QueueMark(object);
    }
}
