// The collector's switches and counters that objects, the registry, the write barrier and the frame loop read.
#pragma once

#include <cstdint>

// Collector switch: when off, context pushes and collections do nothing.
extern bool g_GCEnabled;
// Number of the current collection; starts at 1 and advances at every pass start. Objects compare
// their mark and creation stamps with it.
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

// Freeing on the collector thread for the sweep in progress, and the setting it is taken from at
// the start of every sweep.
extern bool g_GCThreaded;
extern bool g_GCThreadedRequested;
// Per-frame collection (gc_enable); when off, only a requested collection runs.
extern bool g_GCAutomatic;
// The per-frame entry picks the generation from the statistics of the last pass.
extern bool g_GCAdaptive;
// A collection was asked for by script (gc_collect): the next entry runs a whole pass at once.
extern bool g_GCCollectRequested;
// Set when a pass ends, cleared when the per-frame entry starts.
extern bool g_GCPassComplete;
// The generation the running or next pass collects (0..3, 4 = everything), and the last one collected.
extern int32_t g_GCCurrentGeneration;
extern int32_t g_GCLastCollectedGeneration;
// Passes run since the last reset.
extern int32_t g_GCPassCounter;
// Clock reading (GCPacing_Now) when the pass machine last started a slice, or was asked for a
// generation past the last one (which it only notes).
extern int64_t g_GCSliceStartTime;
// Slice budget in microseconds (gc_target_frame_time); negative: at least its magnitude, more when
// the frame has time left.
extern int64_t g_GCTargetFrameTime;

// Budget of a slice when the game sets none: short enough to disappear inside a 60 Hz frame.
constexpr int64_t GC_DEFAULT_TARGET_FRAME_TIME = 100;

enum GCPassState : int32_t {
    GC_PASS_IDLE = 0,
    GC_PASS_MARKING = 1,      // marking goes on in the next slice
    GC_PASS_DISPOSED = 2,     // dispose methods ran; the same generation is collected again
};
extern GCPassState g_GCPassState;

// Generation of newly made objects.
int32_t GC_GetNewObjectGeneration();
