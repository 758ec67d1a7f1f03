// Timer resolution, priorities and the multimedia task of the main thread.
#include "Win32/ProcessSetup.h"

#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

#include <windows.h>
#include <avrt.h>
#include <mmsystem.h>

#include <algorithm>

namespace {

struct TimerState {
    bool set = false;
    uint32_t period = 0;
    int32_t savedSleepMargin = 0;
};

TimerState g_Timer;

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
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    if (!SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state)) {
        ErrorConsole->Output("!!! Couldn't set process power settings\n");
    }
}

void JoinGamesTask()
{
    DWORD taskIndex = 0;
    HANDLE task = AvSetMmThreadCharacteristicsA("Games", &taskIndex);
    if (task == nullptr) {
        ErrorConsole->Output("Couldn't set main thread characteristics with AvSetMmThreadCharacteristicsA() - error: 0x%08lx\n",
                             GetLastError());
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

void Win32_SetTimerResolution(int32_t ms)
{
    if (g_Timer.set) {
        timeEndPeriod(g_Timer.period);
        g_Timer.set = false;
        ErrorConsole->Output("Unsetting previous scheduler resolution of %d\n", static_cast<int>(g_Timer.period));
        g_SleepMargin = g_Timer.savedSleepMargin;
    }
    if (ms <= 0) {
        return;
    }
    TIMECAPS caps = {1, 1000000};
    timeGetDevCaps(&caps, sizeof caps);
    auto period = std::max(std::min(static_cast<UINT>(ms), caps.wPeriodMax), caps.wPeriodMin);
    if (timeBeginPeriod(period) != TIMERR_NOERROR) {
        return;
    }
    g_Timer.set = true;
    g_Timer.period = period;
    ErrorConsole->Output("Setting scheduler resolution to %d\n", static_cast<int>(period));
    g_Timer.savedSleepMargin = g_SleepMargin;
    g_SleepMargin = std::min<int32_t>(g_SleepMargin, static_cast<int32_t>(period));
}

uint32_t Win32_GetTimerResolution()
{
    return g_Timer.set ? g_Timer.period : TIMER_RESOLUTION_NONE;
}

uint32_t Win32_GetSmallestTimerPeriod()
{
    TIMECAPS caps = {};
    return timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR && caps.wPeriodMin > 0 ? caps.wPeriodMin : 1;
}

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
