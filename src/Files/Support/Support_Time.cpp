// Microsecond clock over the performance counter and sleeps over per-thread waitable timers.
#include "Files/Support/Support_Time.h"

#include "Platform/Console.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>

std::atomic<int32_t> g_SleepMargin{10};

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr int64_t kTimerUnitsPerMicrosecond = 10;  // waitable timers count 100-nanosecond units
// A single sleep never exceeds three seconds, whatever a script or a miscomputed frame asks for.
constexpr int64_t kLongestSleepMicroseconds = 3000000;

// Written once by Time_Init before other threads use the clock.
int64_t g_counterFrequency = 0;
int64_t g_counterOrigin = 0;
int64_t g_startCounter = 0;

// The calling thread's sleep timer, made on its first sleep and closed when the thread ends.
class ThreadSleepTimer {
public:
    ~ThreadSleepTimer()
    {
        if (m_timer != nullptr) {
            CloseHandle(m_timer);
        }
    }

    HANDLE Get()
    {
        if (m_timer == nullptr) {
            m_timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        }
        return m_timer;
    }

private:
    HANDLE m_timer = nullptr;
};

thread_local ThreadSleepTimer t_sleepTimer;

std::atomic<const TimeTestHook*> g_testHook{nullptr};

int64_t TickMicroseconds()
{
    return static_cast<int64_t>(GetTickCount64()) * kMicrosecondsPerMillisecond;
}

void WaitOnTimer(int64_t microseconds)
{
    HANDLE timer = t_sleepTimer.Get();
    LARGE_INTEGER due;
    due.QuadPart = -microseconds * kTimerUnitsPerMicrosecond;  // negative: relative to now
    if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        // Without a timer the plain sleep still has to last; round up to whole milliseconds.
        Sleep(static_cast<DWORD>((microseconds + kMicrosecondsPerMillisecond - 1) /
                                 kMicrosecondsPerMillisecond));
        return;
    }
    WaitForSingleObject(timer, INFINITE);
}

}  // namespace

void Time_Init()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
        !QueryPerformanceCounter(&counter)) {
        g_counterFrequency = 0;
        g_counterOrigin = TickMicroseconds();
    } else {
        g_counterFrequency = frequency.QuadPart;
        g_counterOrigin = counter.QuadPart;
    }
    g_startCounter = g_counterOrigin;
}

const TimeTestHook* Time_SetTestHook(const TimeTestHook* hook)
{
    return g_testHook.exchange(hook, std::memory_order_acq_rel);
}

int64_t Time_GetMicroseconds()
{
    if (const TimeTestHook* hook = g_testHook.load(std::memory_order_acquire)) {
        return hook->now();
    }
    if (g_counterFrequency == 0) {
        return TickMicroseconds() - g_counterOrigin;
    }
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the rest apart, so the product cannot overflow however long the process runs.
    const int64_t ticks = counter.QuadPart - g_counterOrigin;
    const int64_t seconds = ticks / g_counterFrequency;
    const int64_t rest = ticks % g_counterFrequency;
    return seconds * kMicrosecondsPerSecond + rest * kMicrosecondsPerSecond / g_counterFrequency;
}

int64_t Time_GetStartCounter()
{
    return g_startCounter;
}

int64_t Time_GetCounterFrequency()
{
    return g_counterFrequency;
}

int64_t Time_PreciseSleepTimerMilliseconds(int64_t microseconds, int32_t marginMilliseconds)
{
    const int64_t slept =
        (microseconds - int64_t(marginMilliseconds) * kMicrosecondsPerMillisecond) / kMicrosecondsPerMillisecond;
    return std::max<int64_t>(slept, 0);
}

void Time_SleepMicroseconds(int64_t microseconds, bool precise)
{
    if (microseconds <= 0) {
        return;
    }
    microseconds = std::min(microseconds, kLongestSleepMicroseconds);
    if (const TimeTestHook* hook = g_testHook.load(std::memory_order_acquire)) {
        hook->sleep(microseconds, precise);
        return;
    }
    if (!precise) {
        WaitOnTimer(microseconds);
        return;
    }
    const int64_t start = Time_GetMicroseconds();
    const int64_t timerMilliseconds = Time_PreciseSleepTimerMilliseconds(microseconds, g_SleepMargin.load());
    if (timerMilliseconds > 0) {
        WaitOnTimer(timerMilliseconds * kMicrosecondsPerMillisecond);
    }
    const int64_t deadline = start + microseconds;
    for (;;) {
        const int64_t now = Time_GetMicroseconds();
        if (now >= deadline || now < start) {
            break;
        }
    }
}

void Time_Sleep(int64_t microseconds, bool precise)
{
    Time_SleepMicroseconds(microseconds, precise);
}

namespace {

// The system timer resolution a script or the start-up set, and the sleep margin before it.
struct TimerState {
    bool set = false;
    uint32_t period = 0;
    int32_t savedSleepMargin = 0;
};

TimerState g_Timer;

}  // namespace

void Win32_SetTimerResolution(int32_t ms)
{
    if (g_Timer.set) {
        timeEndPeriod(g_Timer.period);
        g_Timer.set = false;
        DebugConsole->Output("Unsetting previous scheduler resolution of %d\n", static_cast<int>(g_Timer.period));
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
    DebugConsole->Output("Setting scheduler resolution to %d\n", static_cast<int>(period));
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
