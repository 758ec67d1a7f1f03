// BenchTickClock: the time stamp counter as a cheap clock for timing many short calls, converted to microseconds by the performance counter over the same span.
#pragma once

#include <intrin.h>

#include <cstdint>

// Under Wine the performance counter is a call into the host's clock (a few hundred nanoseconds in
// all): timing each of a frame's hundred short steps with it would add tens of microseconds to the
// frame. The time stamp counter costs a few nanoseconds and runs at a constant rate here.
class BenchTickClock {
public:
    static uint64_t Now() { return __rdtsc(); }
    // Marks both counters: the conversion is taken over the span from here.
    void Start();
    // Microseconds per tick over the span since Start (0 before any tick passed).
    double MicrosecondsPerTick() const;

private:
    uint64_t m_ticks = 0;
    int64_t m_counter = 0;
};
