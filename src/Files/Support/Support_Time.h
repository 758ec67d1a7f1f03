// The microsecond clock since start-up and the plain and precise sleeps under the frame loop.
#pragma once

#include <atomic>
#include <cstdint>

// A stand-in for the clock and the sleeps, for tests that drive time themselves: while installed,
// Time_GetMicroseconds answers now() and every sleep goes to sleep() instead of waiting.
struct TimeTestHook {
    int64_t (*now)();
    void (*sleep)(int64_t microseconds, bool precise);
};
// Installs the hook (null removes it) and returns the one it replaces; the hook must outlive its
// installation.
const TimeTestHook* Time_SetTestHook(const TimeTestHook* hook);

// Milliseconds at the end of a precise sleep that are spun instead of slept (10 at start); set from
// the options, the command line and the display built-ins, read by every sleeping thread.
extern std::atomic<int32_t> g_SleepMargin;

// Reads the performance counter's frequency and the start reading; once, early in start-up.
void Time_Init();

// Microseconds since Time_Init.
int64_t Time_GetMicroseconds();

// The counter reading taken by Time_Init (GetTickCount64 x 1000 without a performance counter) and
// the counter's ticks per second (0 without one): for turning other counter readings into times.
int64_t Time_GetStartCounter();
int64_t Time_GetCounterFrequency();

// Sleeps on the calling thread's waitable timer; nothing for 0 or less, at most three seconds.
// A precise sleep sleeps only the whole milliseconds above the sleep margin and spins on the clock
// for the rest, ending early only when the clock goes backwards.
void Time_SleepMicroseconds(int64_t microseconds, bool precise);

// The same sleep; the entry used by the collector's thread, the main loop and the frame pacing.
void Time_Sleep(int64_t microseconds, bool precise);

// The milliseconds a precise sleep of that length waits on the timer before it spins.
int64_t Time_PreciseSleepTimerMilliseconds(int64_t microseconds, int32_t marginMilliseconds);

// No timer resolution set.
constexpr uint32_t TIMER_RESOLUTION_NONE = 0xFFFFFFFF;

// The scheduler resolution (the shell's start-up and end, and the scheduler built-ins): ends a set
// resolution (restoring the sleep margin, "Unsetting previous scheduler resolution of %d" on the
// debug console) and, for ms > 0, sets the nearest period the device allows ("Setting scheduler
// resolution to %d"), lowering the sleep margin to it. A refused period leaves none set.
void Win32_SetTimerResolution(int32_t ms);
// The set period, or TIMER_RESOLUTION_NONE.
uint32_t Win32_GetTimerResolution();
// The smallest period the timer device supports (1 when it cannot be read).
uint32_t Win32_GetSmallestTimerPeriod();
