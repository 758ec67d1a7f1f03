// Pacing of the collector: its clock, the frame timing the frame loop hands it, slice budgets and the worker's sleeps.
#pragma once

#include <cstdint>

// The collector's clock in microseconds. Replaceable so that tests can make every slice run out.
using GCClock = int64_t (*)();
void GC_SetClock(GCClock clock);  // null restores the microsecond clock
int64_t GCPacing_Now();

// Called by the frame loop every frame before GC_Collect: the game speed (frames per second, read
// by the collector thread as well) and the clock reading at the start of the frame (0 = unknown).
void GC_SetFramePacing(double gameSpeed, int64_t frameStart);
double GCPacing_GetGameSpeed();

// Game speed assumed until the frame loop reports one.
constexpr double GC_DEFAULT_GAME_SPEED = 60.0;

// Microseconds a slice may take from now on: the target frame time; a negative target means at
// least its magnitude, or the time left in the frame when the frame start is known and that is more.
int64_t GCPacing_SliceBudget(int64_t now);

// The longest a slice runs, from its start, when the budget is smaller: every phase stops at this
// mark whatever its own share. Half the millisecond a frame may lose to the collector, so that the
// work after the last clock reading (tens of microseconds) and a short preemption fit in the rest.
constexpr int64_t GC_SLICE_CEILING_MICROSECONDS = 500;
// Where a slice that starts at sliceStart with the budget must stop: a budget the game made larger
// than the ceiling is kept.
int64_t GCPacing_SliceCeiling(int64_t sliceStart, int64_t budget);

// Records how far a slice overran its budget; the next budget taken from the frame is that much shorter.
void GCPacing_NoteSliceEnd(int64_t sliceStart, int64_t budget, int64_t end);

// The entries a slice marks before it first reads the clock: a smoothed share of the objects made
// since the previous slice, so marking keeps up with allocation.
int64_t GCPacing_MinimumEntries(int32_t registryCount);

// Forgets the smoothing and lateness (at a reset).
void GCPacing_Reset();

// Collector thread: how long this iteration may last (from now to its deadline). With a batch
// pending the thread comes back sooner: no later than the time the previous iteration took.
int64_t GCPacing_ThreadWait(int64_t now, int64_t previousNow, bool batchPending, double gameSpeed);

// Collector thread: the next sleep, given the previous one and the time left to the deadline. It
// falls at once to 70 % of what is left, and otherwise creeps towards what is left.
int64_t GCPacing_ThreadSleep(int64_t previousSleep, int64_t remaining);

// The longest a collector-thread iteration lasts, so a finished batch is seen soon at low game speeds.
constexpr int64_t GC_THREAD_LONGEST_WAIT = 40000;
