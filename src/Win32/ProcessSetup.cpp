// Priorities, timer throttling and the multimedia task of the main thread.
#include "Win32/ProcessSetup.h"

#include "Platform/Console.h"

#include <windows.h>
#include <avrt.h>


namespace {

// Raises the scheduling of the process and its main thread, logging each result and going on after
// failures. Runner_SetPriorities must run on the main thread, because the thread priority and the
// multimedia task apply to the calling thread. The process class falls back from high to above
// normal when the first request is refused.
void SetProcessPriority()
{
    if (SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS)) {
        ErrorConsole->Output("Set process priority to HIGH_PRIORITY_CLASS\n");
        return;
    }
    ErrorConsole->Output("!!! Couldn't set priority class of process to HIGH_PRIORITY_CLASS (error: 0x%08lx), "
                         "trying ABOVE_NORMAL_PRIORITY_CLASS\n",
                         GetLastError());
    if (SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS)) {
        ErrorConsole->Output("Set process priority to ABOVE_NORMAL_PRIORITY_CLASS\n");
    } else {
        ErrorConsole->Output("!!! Couldn't set priority class of process to ABOVE_NORMAL_PRIORITY_CLASS (error: 0x%08lx)\n",
                             GetLastError());
    }
}

void SetTimerThrottlingOff()
{
    PROCESS_POWER_THROTTLING_STATE state = {};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    // ControlMask names the setting to control and StateMask 0 switches it off, so the system
    // keeps honouring the process's timer resolution requests.
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    if (!SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state)) {
        ErrorConsole->Output("!!! Couldn't set process power settings\n");
    }
}

void JoinGamesTask()
{
    // Index 0 asks for a new task group; the call writes the group's index back.
    DWORD taskIndex = 0;
    HANDLE task = AvSetMmThreadCharacteristicsA("Games", &taskIndex);
    if (task == nullptr) {
        ErrorConsole->Output("Couldn't set main thread characteristics with AvSetMmThreadCharacteristicsA() - error: 0x%08lx\n",
                             GetLastError());
        // Without a task handle there is no multimedia priority to set; the thread keeps the
        // priority set before.
        return;
    }
    ErrorConsole->Output("Registered with MMCSS 'Games' task\n");
    if (AvSetMmThreadPriority(task, AVRT_PRIORITY_CRITICAL)) {
        ErrorConsole->Output("Set MMCSS thread priority to CRITICAL\n");
    } else {
        ErrorConsole->Output("!!! Couldn't set MMCSS thread priority to CRITICAL (error: 0x%08lx)\n", GetLastError());
    }
}

}  // namespace

void Runner_SetPriorities()
{
    SetProcessPriority();
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) {
        ErrorConsole->Output("Set main thread priority to HIGHEST\n");
    } else {
        ErrorConsole->Output("!!! Couldn't set thread priority to HIGHEST (error: 0x%08lx)\n", GetLastError());
    }
    SetTimerThrottlingOff();
    JoinGamesTask();
}
