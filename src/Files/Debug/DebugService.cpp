// The debugger link's service pass and stepping state, as far as the runner has a link yet.
#include "Files/Code/ScriptDebug.h"
#include "Files/Support/Support_Time.h"

namespace {

DebugStepRequest g_stepRequest;
int64_t g_lastServiceTime = 0;
bool g_paused = false;
DebugPauseHook g_pauseHook = nullptr;

}  // namespace

bool g_DebugServiceWhileRunning = false;

DebugStepRequest* Debug_GetStepRequest()
{
    return &g_stepRequest;
}

void Debug_Update()
{
    g_lastServiceTime = Time_GetMicroseconds();
}

int64_t Debug_GetLastServiceTime()
{
    return g_lastServiceTime;
}

void Debug_SetLastServiceTime(int64_t microseconds)
{
    g_lastServiceTime = microseconds;
}

void Debug_SetServiceWhileRunning(bool wanted)
{
    g_DebugServiceWhileRunning = wanted;
}

int Debug_WaitWhilePaused()
{
    g_VMBreakRequested = false;
    if (g_pauseHook == nullptr) {
        return 0;
    }
    g_paused = true;
    const int result = g_pauseHook();
    g_paused = false;
    return result;
}

bool Debug_IsPaused()
{
    return g_paused;
}

DebugPauseHook Debug_SetPauseHook(DebugPauseHook hook)
{
    const DebugPauseHook previous = g_pauseHook;
    g_pauseHook = hook;
    return previous;
}
