// Benchmark of the audio library's sleep, as its device threads wait between blocks, against the system's own
// one-millisecond sleep: the time per sleep and, as a counter, the processor time the sleeping thread used.
#include "KVAL/src/KVALPlatform.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>

namespace {

// The device threads' wait between blocks.
constexpr int32_t kSleepMilliseconds = 1;

double ThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// A sleep that gives the core back uses a small part of its time on the processor; a spinning one
// uses all of it ("cpu_share" near 1).
template <class Sleeper>
void RunSleeps(benchmark::State& state, Sleeper sleep)
{
    const double cpuBefore = ThreadCpuSeconds();
    const LARGE_INTEGER start = [] {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return now;
    }();
    for (auto _ : state) {
        sleep();
    }
    LARGE_INTEGER end;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    const double wall = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    state.counters["cpu_share"] = wall > 0 ? (ThreadCpuSeconds() - cpuBefore) / wall : 0.0;
}

void BM_KvalSleep(benchmark::State& state)
{
    RunSleeps(state, [] { KVAL_Sleep(kSleepMilliseconds); });
}

void BM_KvalSleep_Anchor(benchmark::State& state)
{
    RunSleeps(state, [] { Sleep(kSleepMilliseconds); });
}

}  // namespace

BENCHMARK(BM_KvalSleep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KvalSleep_Anchor)->Unit(benchmark::kMicrosecond);
