// CProfiler: the profiler's switches as the interpreter and the debugger link use them (the measuring comes later).
#pragma once

class CProfiler {
public:
    // Profiling on or off at the debugger's request; off clears g_ProfilerActive at once.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // Suspended while the game is stopped at a breakpoint: suspending also switches profiling off.
    void SetSuspended(bool suspended);
    bool IsSuspended() const { return m_suspended; }

    // Opens and closes a named zone of the frame's profile (recorded once the measuring exists).
    void Push(const char* zone);
    void Pop();

private:
    bool m_enabled = false;
    bool m_suspended = false;
};

// The one profiler of the process.
extern CProfiler g_Profiler;

// Whether the current frame is being profiled: instrumented places test this before they measure.
extern bool g_ProfilerActive;
