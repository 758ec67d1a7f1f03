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

// Marks queued objects until the list is empty or the slice is over: the clock is read every
// GC_GREY_CLOCK_INTERVAL entries; the slice ends once it reaches the deadline after at least
// minimumEntries entries, or once it reaches the ceiling after at least the smaller of
// minimumEntries and GC_GREY_ENTRIES_BEFORE_CEILING. Returns true when the list was emptied.
bool GCGreyList_Process(uint32_t* markBits, int32_t bitCount, int64_t minimumEntries, int64_t deadline,
                        int64_t ceiling);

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
// dozen small objects. An entry is one object (tens of nanoseconds to a microsecond for a struct of
// a few dozen variables) or one part of an array's elements (a thousand values queued, a few
// microseconds), so a slice passes its deadline by tens of microseconds at most.
constexpr int32_t GC_GREY_CLOCK_INTERVAL = 32;
// Entries every slice marks before the ceiling can stop it (some tens of microseconds): marking ends
// with a rescan of the roots that must fit in one slice, so each slice has to get that far even when
// the clock reads the ceiling as passed at once.
constexpr int32_t GC_GREY_ENTRIES_BEFORE_CEILING = 1024;
