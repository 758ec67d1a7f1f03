// GCGeneration: the collector's per-generation records as the registry and the write barrier use them.
#pragma once

#include <cstdint>

#include "Platform/CHashMap.h"

class KVObjectBase;

// Generations 0 (youngest) to 3, and 4 standing for "everything".
constexpr int32_t GC_GENERATION_COUNT = 5;

// Slots of a generation set when it is made or reset: most passes remember only a few objects.
constexpr int32_t GC_GENERATION_SET_CAPACITY = 16;

// The fields the registry, the write barrier and the recycle paths touch; the collector keeps its
// pass statistics beside them.
struct GCGeneration {
    ObjectSet* set;            // older objects holding references into this generation, and their targets
    KVObjectBase** objects;    // extra roots of a pass over this generation
    int32_t objectCount;
    int32_t objectCapacity;
    int32_t generation;
    int32_t minSlot;           // registry-slot range of this generation's objects
    int32_t maxSlot;
    int64_t time;              // microseconds of passes over this generation, this pass
    int64_t previousTime;
    uint32_t stamp;            // collection stamp at the last reset
};

// The record of generation g (clamped to the valid range); its set is made on first use.
GCGeneration* GCGeneration_Get(int32_t generation);

// Appends the object to the record's list when its generation matches the record, or when forced.
void GCGeneration_AppendObject(GCGeneration* record, KVObjectBase* object, bool force);
// Widens the record's slot range to include the slot.
void GCGeneration_NoteSlot(GCGeneration* record, int32_t slot);
// Releases every set entry, remakes the set, empties the list and the slot range, clears the counters.
void GCGeneration_Reset(GCGeneration* record);
void GCGeneration_ClearList(GCGeneration* record);

// Inserts the object into the record's set; removes it (a null object is ignored).
void GenerationSet_AddObject(GCGeneration* record, KVObjectBase* object);
void ObjectSet_Remove(GCGeneration* record, KVObjectBase* object);

// Removes the object from every generation set that may hold it (those up to its own generation,
// and for older holders those between); used before an object's memory goes.
void GCGeneration_ForgetObject(KVObjectBase* object);
