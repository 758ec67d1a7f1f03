// GCSliceTrace: where the main thread's time in the collector's last slice went, phase by phase (read by benchmarks).
#pragma once

#include <cstdint>

// The parts of a slice, in the order a slice may run them.
enum GCSlicePhase : int32_t {
    GC_PHASE_TAKE_BACK = 0,   // a finished batch of the worker taken back
    GC_PHASE_RELEASE,         // values and objects of earlier sweeps released
    GC_PHASE_SHRINK_SETS,     // generation sets made smaller before a pass
    GC_PHASE_PASS_START,      // set rebuild, remembered sets and extra roots queued
    GC_PHASE_ROOTS,           // root sources queued (at the start and at every rescan)
    GC_PHASE_MARK,            // grey list processed
    GC_PHASE_WORKER_WAIT,     // waiting for the worker, running dispose methods
    GC_PHASE_SWEEP,           // unreachable objects freed or queued for the worker
    GC_PHASE_HAND_OFF,        // the queued batch posted to the worker
    GC_PHASE_FINISH,          // survivors raised, sets rotated, the registry packed
    GC_PHASE_COUNT
};

struct GCSliceTrace {
    int64_t microseconds[GC_PHASE_COUNT];
};

// The trace is kept only while it is on (it is off at start): a slice's phases read the clock twice
// each for it, which under Wine cost a frame a few microseconds, and only benchmarks read it.
void GC_SetSliceTraceOn(bool on);
bool GC_IsSliceTraceOn();

// Clears the trace at the start of a slice (GC_Collect does).
void GCSliceTrace_Begin();
void GCSliceTrace_Add(GCSlicePhase phase, int64_t microseconds);

// The phases of the last slice GC_Collect ran.
const GCSliceTrace& GC_GetLastSliceTrace();
const char* GC_SlicePhaseName(GCSlicePhase phase);

// Times the scope into a phase while the trace is on, on the microsecond clock (not the collector's
// replaceable clock, so tests that make every budget run out see the same clock readings with or
// without the trace).
class GCPhaseTimer {
public:
    explicit GCPhaseTimer(GCSlicePhase phase);
    ~GCPhaseTimer();
    GCPhaseTimer(const GCPhaseTimer&) = delete;
    GCPhaseTimer& operator=(const GCPhaseTimer&) = delete;

private:
    GCSlicePhase m_phase;
    int64_t m_start;
};
