// The calling thread's processor time in microseconds, fine enough to time one collector slice: work done against time lost to other threads.
#pragma once

#include <cstdint>

// Where the readings come from (the first that works on this system is chosen at the first call).
enum class BenchThreadClockSource {
    HostKernel,   // under Wine on a Linux host: the host kernel's thread clock (nanoseconds)
    CycleCounter, // the thread's cycle count, turned into microseconds with the measured cycle rate
    ThreadTimes,  // the thread's user and kernel times (counted in scheduler ticks: coarse)
};

// Microseconds of processor time the calling thread has used.
double BenchThreadClock_CpuMicroseconds();
BenchThreadClockSource BenchThreadClock_Source();
const char* BenchThreadClock_SourceName();
