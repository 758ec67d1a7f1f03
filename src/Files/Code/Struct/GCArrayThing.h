// GCArrayThing: the collected holder that owns one array record and keeps it alive.
#pragma once

#include "Files/Code/Struct/KVObjectBase.h"

struct RefArray;

class GCArrayThing : public KVObjectBase {
public:
    // Made with its empty array record.
    GCArrayThing();
    // Frees every element, the element storage and the record.
    ~GCArrayThing() override;

    // Also queues every element (in parts, GC_QueueElements).
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // Deletes the holder after releasing its variables.
    void Free(bool keepSmallMap) override;
    // On the collector thread the elements are parked on the deferred list, the length becomes 0 and
    // the holder is parked for deletion on the main thread (deleted at once without a list).
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    RefArray* array;
};
