// The phase record of the collector's last slice.
#include "Files/Code/GC/GCSliceTrace.h"

#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"

namespace {

GCSliceTrace g_Trace{};

constexpr const char* kPhaseNames[GC_PHASE_COUNT] = {
    "take back", "release", "shrink sets", "pass start", "roots", "mark", "worker wait", "sweep", "hand off", "finish",
};

}  // namespace

void GCSliceTrace_Begin()
{
    g_Trace = GCSliceTrace{};
}

void GCSliceTrace_Add(GCSlicePhase phase, int64_t microseconds)
{
    SUPPORT_ASSERT(phase >= 0 && phase < GC_PHASE_COUNT);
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

GCPhaseTimer::GCPhaseTimer(GCSlicePhase phase) : m_phase(phase), m_start(Time_GetMicroseconds())
{
}

GCPhaseTimer::~GCPhaseTimer()
{
    GCSliceTrace_Add(m_phase, Time_GetMicroseconds() - m_start);
}
