// Freeing and recycling collected objects: per-kind shell lists and the collector thread's deferred-free list.
#pragma once

#include <cstdint>

#include "Files/Code/GC/GCChunkStack.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Variable/RValuePool.h"

class KVObjectBase;
struct RValue;

// A list of emptied object shells of one kind, linked through freeNext/freePrevious.
struct GCObjectFreeList {
    KVObjectBase* head;
    KVObjectBase* tail;
};

// What the collector thread may not release itself, parked for the main thread: strings, arrays
// and owned pointers (value copies), value slots, and objects other than struct shells.
// The values and objects are kept in chunks: a first pass parks millions, and no slice may copy them.
struct GCDeferredFreeList {
    GCChunkStack<RValue> values;
    int32_t valueCount;
    RValueSlotChain slots;
    GCChunkStack<KVObjectBase*> objects;
    int32_t objectCount;
};

// The main thread's free lists and the collector thread's recycle lists, one per object kind.
extern GCObjectFreeList g_GCFreeLists[];
extern GCObjectFreeList g_GCThreadRecycleLists[];

// Whether emptied shells of this kind are kept for reuse (plain objects, accessor holders, properties).
bool GC_IsRecycledKind(int32_t kind);

// Main thread: frees an unreachable object. Method objects are deleted; recycled kinds are emptied
// and put on their free list; other kinds are emptied by their slot 6 (which deletes them).
void GC_FreeObject(KVObjectBase* object, bool keepSmallMap);

// Main thread, before an unreachable object is handed to the collector thread: takes it out of the
// generation sets, releases its registry slot, detaches its weak references (and a weak reference
// from its target) and clears its prototype, class name and flags, as GC_FreeObject does.
void GC_PrepareThreadRecycle(KVObjectBase* object);

// Collector thread: empties an object that GC_PrepareThreadRecycle prepared.
// Recycled kinds go onto the thread's recycle list of their kind; everything that is not struct-like
// memory is parked on the deferred list for the main thread (which also deletes non-struct objects).
void GCThread_RecycleObject(KVObjectBase* object, bool keepSmallMap, GCDeferredFreeList* deferred);

// Main thread, collector thread idle: moves the collector thread's recycle lists in front of the
// main thread's free lists.
void GC_SpliceRecycleLists();

// Releases spread over slices: a list is handed over once every object of its sweep is empty (its
// value slots go back to the pool then; its chunks of values and objects join what is still being
// released without a copy), and GCRelease_Some releases them a slice at a time.
void GCRelease_TakeOver(GCDeferredFreeList* deferred);
// The worker's emptied batch: its chunks (the objects in them were emptied already) are given back
// a few at a time by GCRelease_Some; the stack is left empty.
void GCRelease_TakeOverChunks(GCChunkStack<KVObjectBase*>* batch);
// Releases until the clock (GCPacing_Now) passes the deadline; true when nothing is left.
bool GCRelease_Some(int64_t deadline);
// Whether a handed-over list still holds anything.
bool GCRelease_Pending();

// Main thread, collector thread idle: releases the parked values, deletes the parked objects and
// returns the parked value slots to the pool.
void GCDeferredFreeList_Drain(GCDeferredFreeList* deferred);

// Parks a value copy or an object on the deferred list.
void GCDeferredFreeList_AddValue(GCDeferredFreeList* deferred, const RValue* value);
void GCDeferredFreeList_AddObject(GCDeferredFreeList* deferred, KVObjectBase* object);

// Frees the deferred list's own chunks (what they hold is dropped unreleased).
void GCDeferredFreeList_Destroy(GCDeferredFreeList* deferred);

// When a run ends: deletes every shell on the main thread's free lists.
void GC_DrainObjectFreeLists();

// Takes the head shell of a kind's free list (unlinked), or null.
KVObjectBase* GC_TakeFreeShell(int32_t kind);
