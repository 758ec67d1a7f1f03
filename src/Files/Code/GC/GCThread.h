// The "GC Thread": the worker that empties unreachable struct-like objects, and its hand-off with the main thread.
#pragma once

#include <cstdint>

class KVObjectBase;

// Starts the worker once (later calls only report whether it runs). False when it could not start.
bool GC_StartThread();

// Lets the worker finish its batch, asks it to stop and waits for it (process end and tests).
void GC_StopThread();

bool GC_IsThreadRunning();

// True when the worker has finished every batch handed to it (done = posted): only then may the
// main thread touch the queue, the worker's recycle lists and the deferred-free list.
bool GC_IsThreadIdle();

// Main thread: waits until the worker is idle.
void GC_WaitForThread();

// Main thread: appends an object that GC_PrepareThreadRecycle prepared to the next batch (a
// finished batch is flushed first). False while the worker is busy or when memory ran out (the
// caller then frees the object itself).
bool GCThread_Queue(KVObjectBase* object);
int32_t GCThread_QueuedCount();

// Main thread, worker idle: hands the queued objects to the worker; nothing when none are queued.
// Returns whether a batch was posted.
bool GCThread_Post();

// Main thread: when the worker is idle, puts the shells it recycled in front of the main free
// lists, releases what it parked (values, value slots, objects that are not struct-like) with
// whatever earlier sweeps left to release, and empties the queue. Does nothing while a batch is
// in progress.
void GC_FlushFreeLists();

// The cheap part of the flush, for the collector's slices: once the worker is done with its batch,
// its emptied shells join the free lists and what they parked is handed to the spread release
// (GCRelease_Some); false while the batch is still being emptied.
bool GCThread_TakeBack();

// Microseconds the worker's last iteration spent working (0 when the last sweep handed it nothing).
int64_t GC_GetThreadLastWorkTime();
void GCThread_ClearLastWorkTime();

// Batches handed over and finished since start-up.
uint32_t GCThread_PostedCount();
uint32_t GCThread_DoneCount();
