// BenchTickClock: the span's two readings and their ratio.
#include "BenchTickClock.h"

#include <windows.h>

// Pairs two counters over one span, so Start must run before MicrosecondsPerTick for the ratio to
// mean anything.
void BenchTickClock::Start()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    m_counter = counter.QuadPart;
    m_ticks = Now();
}

double BenchTickClock::MicrosecondsPerTick() const
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const uint64_t ticks = Now() - m_ticks;
    // For example, 20,000 counts at 10 MHz are 2000 us; over 6,000,000 ticks that gives 1/3000 us
    // per tick.
    const double us = static_cast<double>(counter.QuadPart - m_counter) * 1e6 / static_cast<double>(frequency.QuadPart);
    return ticks > 0 ? us / static_cast<double>(ticks) : 0.0;
}
