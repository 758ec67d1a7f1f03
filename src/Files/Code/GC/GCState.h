// The collector's switches and counters: one state record that objects, the registry, the write barrier and the frame loop read.
#pragma once

#include <cstdint>

// Budget of a slice when the game sets none: short enough to disappear inside a 60 Hz frame.
constexpr int64_t GC_DEFAULT_TARGET_FRAME_TIME = 100;

enum GCPassState : int32_t {
    GC_PASS_IDLE = 0,
    GC_PASS_MARKING = 1,      // marking goes on in the next slice
    GC_PASS_DISPOSED = 2,     // dispose methods ran; the same generation is collected again
    GC_PASS_SWEEPING = 3,     // marking is over; freeing goes on in the next slice
    GC_PASS_FINISHING = 4,    // freeing is over; raising the survivors goes on in the next slice
};

struct GCState {
    // Collector switch: when off, context pushes and collections do nothing.
    bool enabled = true;
    // Number of the current collection; starts at 1 and advances at every pass start. Objects
    // compare their mark and creation stamps with it.
    uint32_t collectionCounter = 1;
    // True while a pass is in its marking phase (the write barrier then keeps the pass consistent).
    bool marking = false;
    // Highest generation the running pass collects.
    int32_t collectedGeneration = 0;
    // One-shot: the next mark ignores the generation limit.
    bool forceFullMark = false;
    // Objects marked in the running pass.
    int32_t markedCount = 0;
    // While survivors are raised over slices: the oldest generation the walk raises (-1 otherwise). A
    // holder of that generation or younger may still move up one, so the write barrier remembers its
    // references as if it had.
    int32_t raisingUpTo = -1;
    // Highest generation whose objects lost a reference from an older slot since the last pass; -1 none.
    int32_t highestGenerationWritten = -1;

    // Freeing on the collector thread for the sweep in progress, and the setting it is taken from at
    // the start of every sweep.
    bool threaded = true;
    bool threadedRequested = true;
    // Per-frame collection (gc_enable); when off, only a requested collection runs.
    bool automatic = true;
    // The per-frame entry picks the generation from the statistics of the last pass.
    bool adaptive = true;
    // A collection was asked for by script (gc_collect): the next entry runs a whole pass at once.
    bool collectRequested = false;
    // Set when a pass ends, cleared when the per-frame entry starts.
    bool passComplete = false;
    // The generation the running or next pass collects (0..3, 4 = everything), and the last one collected.
    int32_t currentGeneration = 0;
    int32_t lastCollectedGeneration = 0;
    // Passes run since the last reset.
    int32_t passCounter = 0;
    // Clock reading (GCPacing_Now) when the pass machine last started a slice, or was asked for a
    // generation past the last one (which it only notes).
    int64_t sliceStartTime = 0;
    // Slice budget in microseconds (gc_target_frame_time); negative: at least its magnitude, more when
    // the frame has time left.
    int64_t targetFrameTime = GC_DEFAULT_TARGET_FRAME_TIME;
    GCPassState passState = GC_PASS_IDLE;
};

// The one record, defined in GCState.cpp; read and written through GC_GetState (inline: the write
// barrier and every new object read it).
extern GCState g_GCState;
inline GCState& GC_GetState()
{
    return g_GCState;
}

// Every switch and counter back to its start value, except the collection counter, which only
// advances (live objects carry stamps of it). For tests; GC_Reset keeps the switches.
void GC_ResetState();

// Generation of newly made objects.
int32_t GC_GetNewObjectGeneration();
