// GCCollector: the collector's entry points for the frame loop, shutdown and the gc_ built-ins, and the pass machine.
#pragma once

#include <cstdint>

#include "Files/Code/GC/GCState.h"

class KVObjectBase;

// Generation argument of GC_Collect: the statistics choose.
constexpr int32_t GC_ADAPTIVE_GENERATION = -1;
// Generation number that stands for every generation.
constexpr int32_t GC_ALL_GENERATIONS = 4;

// One step of collection; the frame loop calls it once per frame with GC_ADAPTIVE_GENERATION, at a
// point where no script code is running. A pass over the chosen generation is spread over several
// calls, each limited by the slice budget. An explicit generation (or a pending gc_collect request)
// abandons any running pass and runs a whole pass over that generation at once.
void GC_Collect(int32_t generation);

// A whole pass over every generation, then waits for the collector thread, runs pending dispose
// methods and flushes the free lists. Runs even while automatic collection is off; does nothing
// while the collector is disabled or the game runs headless.
void GC_CollectAll();

// The pass machine: one slice of the pass over generation g; with forced, the whole pass at once,
// freeing on the main thread. Returns the pass state after the slice. Asked to start a pass over a
// generation above GC_ALL_GENERATIONS it only notes the time (GC_GetState().sliceStartTime) and returns.
GCPassState GC_MarkAndSweep(int32_t generation, int32_t passCounter, bool forced);

// Main thread, inside the frame wait: deletes emptied object shells from the per-kind free lists
// (kinds in order, each from its head) until the lists are empty or more than the budget has passed;
// the clock is read after every 8th deletion. Answers the budget left (at least 0).
int64_t GC_DeleteQueuedObjects(int64_t budgetMicroseconds);

// Whether the object is garbage a sweep spread over slices has yet to free: found unreachable when
// marking ended, so nothing may hand it out again (a weak reference reads it as gone). What it
// references may be freed already.
bool GC_IsDoomed(const KVObjectBase* object);

// What gc_get_stats reports of the last pass: the generation it collected, what it marked and freed
// there, its time in microseconds and the pass counter; known is false before any pass.
struct GCPassStats {
    bool known = false;
    int32_t generation = 0;
    int32_t touched = 0;
    int32_t collected = 0;
    int64_t time = 0;
    int32_t pass = 0;
};
GCPassStats GC_GetLastPassStats();
// Live collected objects per generation (counts[0..GC_ALL_GENERATIONS]).
void GC_CountObjectsByGeneration(int32_t counts[GC_ALL_GENERATIONS + 1]);

// gc_collect: the next GC_Collect runs a whole pass over generation 3.
void GC_RequestCollection();

// At game end: waits for the collector thread, runs dispose methods, flushes, takes the global
// object out of every generation set and forgets it and the shared struct prototypes.
void GC_ReleaseGlobalScope();

// At shutdown (and before a restart): waits for the collector thread, runs dispose methods, flushes,
// abandons a running pass and resets generations, statistics and pacing. Objects that are still
// alive become generation 0, so no reference between generations needs remembering any more.
void GC_Reset();

// Takes an object out of the generation sets (before a temporary object is freed directly).
void GC_RemoveFromGenerations(KVObjectBase* object);
