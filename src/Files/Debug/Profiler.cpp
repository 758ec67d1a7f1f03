// CProfiler: enabling and suspending the profiler.
#include "Files/Debug/Profiler.h"

#include "Files/Code/ScriptDebug.h"

CProfiler g_Profiler;
bool g_ProfilerActive = false;

void CProfiler::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        g_ProfilerActive = false;
    }
}

void CProfiler::SetSuspended(bool suspended)
{
    m_suspended = suspended;
    if (suspended) {
        SetEnabled(false);
    }
}

void CProfiler::Push(const char*) {}

void CProfiler::Pop() {}

void Debug_SetProfilerSuspended(bool suspended)
{
    g_Profiler.SetSuspended(suspended);
}
