// The collector's shared state that objects, the registry and the write barrier read, and its mark queue.
#pragma once

#include <cstdint>

class KVObjectBase;
struct RValue;

// Collector switch: when off, context pushes and collections do nothing.
extern bool g_GCEnabled;
// Number of the current collection; starts at 1. Objects compare their mark and creation stamps with it.
extern uint32_t g_GCCollectionCounter;
// True while a pass is in its marking phase (the write barrier then keeps the pass consistent).
extern bool g_GCMarking;
// Highest generation the running pass collects.
extern int32_t g_GCCollectedGeneration;
// One-shot: the next mark ignores the generation limit.
extern bool g_GCForceFullMark;
// Objects marked in the running pass.
extern int32_t g_GCMarkedCount;
// Highest generation whose objects lost a reference from an older slot since the last pass; -1 none.
extern int32_t g_GCHighestGenerationWritten;

// Generation of newly made objects.
int32_t GC_GetNewObjectGeneration();

// Queues the object for marking once per pass (object flag KVOBJECT_FLAG_QUEUED while queued).
void GC_QueueMark(KVObjectBase* object);

// Queues what a value leads to: the object of object and accessor values, the holder of an array.
void GC_MarkRValue(const RValue* value);

// Marks queued objects until the queue is empty; returns how many were marked.
int32_t GC_ProcessMarkQueue(uint32_t* markBits, int32_t bitCount);

// Drops every queued object (their queued flags are cleared).
void GC_ClearMarkQueue();
