// The grey list: objects queued for marking in the running pass, processed in budgeted slices.
#pragma once

#include <cstdint>

class GCArrayThing;
class KVObjectBase;
struct RValue;

// Queues the object for marking once per pass (object flag KVOBJECT_FLAG_QUEUED while queued).
void GC_QueueMark(KVObjectBase* object);

// Queues an object whose mark ignores the generation limit: remembered holders of older generations
// and the engine's root objects, whose younger children must be reached.
void GC_QueueMarkForced(KVObjectBase* object);

// Queues the elements of a marked array holder, to be queued in parts of a bounded size (so that a
// large array is marked over many entries, and the clock is read between them).
void GC_QueueElements(GCArrayThing* holder);

// Queues what a value leads to: the object of object and accessor values, the holder of an array.
void GC_MarkRValue(const RValue* value);

// Marks queued objects until the list is empty; returns how many were marked.
int32_t GC_ProcessMarkQueue(uint32_t* markBits, int32_t bitCount);

// Marks queued objects until the list is empty or the slice is over: after minimumEntries entries
// the clock is read every GC_GREY_CLOCK_INTERVAL entries and the slice ends once it reaches the
// deadline. Returns true when the list was emptied.
bool GCGreyList_Process(uint32_t* markBits, int32_t bitCount, int64_t minimumEntries, int64_t deadline);

// While on, every reference a marked object holds into a younger generation is entered into the
// generation sets (GC_RememberReference), so a pass that traces every object rebuilds the sets.
void GCGreyList_SetRecordReferences(bool record);
bool GCGreyList_IsRecordingReferences();

// Entries (objects) waiting.
int32_t GCGreyList_Count();

// Drops every queued object (their queued flags are cleared).
void GC_ClearMarkQueue();

// Takes an object that is being freed out of the list, so no later slice marks freed memory.
void GC_UnqueueMark(KVObjectBase* object);

// Entries marked between two clock reads: reading the clock costs about as much as marking a few
// dozen small objects.
constexpr int32_t GC_GREY_CLOCK_INTERVAL = 32;
