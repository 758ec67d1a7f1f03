// The phase record of the collector's last slice.
#include "Files/Code/GC/GCSliceTrace.h"

#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"

namespace {

// Sums time per phase in one record, which GCSliceTrace_Begin zeroes and each GCPhaseTimer adds to
// when its scope ends.
GCSliceTrace g_Trace{};
bool g_TraceOn = false;
// The start of a phase timed while the trace was off.
constexpr int64_t kUntimed = -1;

constexpr const char* kPhaseNames[GC_PHASE_COUNT] = {
    "take back", "release", "shrink sets", "pass start", "roots", "mark", "worker wait", "sweep", "hand off", "finish",
};

}  // namespace

void GC_SetSliceTraceOn(bool on)
{
    g_TraceOn = on;
}

bool GC_IsSliceTraceOn()
{
    return g_TraceOn;
}

void GCSliceTrace_Begin()
{
    g_Trace = GCSliceTrace{};
}

void GCSliceTrace_Add(GCSlicePhase phase, int64_t microseconds)
{
    SUPPORT_ASSERT(phase >= 0 && phase < GC_PHASE_COUNT);
    // Adds instead of assigning, so a phase timed twice in a slice, say 30 and 20, reads 50.
    g_Trace.microseconds[phase] += microseconds;
}

const GCSliceTrace& GC_GetLastSliceTrace()
{
    return g_Trace;
}

const char* GC_SlicePhaseName(GCSlicePhase phase)
{
    return phase >= 0 && phase < GC_PHASE_COUNT ? kPhaseNames[phase] : "?";
}

GCPhaseTimer::GCPhaseTimer(GCSlicePhase phase) : m_phase(phase), m_start(g_TraceOn ? Time_GetMicroseconds() : kUntimed)
{
}

GCPhaseTimer::~GCPhaseTimer()
{
    // The stored start decides, not the switch: a timer begun while the trace was off adds
    // nothing, even if it was turned on since.
    if (m_start != kUntimed) {
        GCSliceTrace_Add(m_phase, Time_GetMicroseconds() - m_start);
    }
}
