// Benchmark of the time-source pass: 10,000 active frame sources of period 100 with a built-in callback (about 100 fire each frame), against the 16.7 ms frame budget.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchLoop.h"
#include "BenchScript.h"
#include "Files/Builtins/TimeFamily.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTimeSources.h"
#include "Files/Run/TimeSource/CConfigurableTimeSource.h"
#include "Files/Run/TimeSource/TimeSource.h"

namespace {

constexpr int kSources = 10000;
constexpr double kPeriodFrames = 100.0;
// The anchor: the frame budget at speed 60.
constexpr double kFrameBudgetMicroseconds = 1000000.0 / 60.0;

int64_t g_calls = 0;

void Noop(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ++g_calls;
}

// The sources calling the counting built-in (registered on the run's reset script core).
void Prepare()
{
    VM_Init();
    const int32_t index = Function_Count();
    Function_Add("bench_ts_noop", &Noop, 0);
    TimeSource_Shutdown();
    TimeSource_Init();
    const RValue callback = RValue_MakeReal(index);
    for (int i = 0; i < kSources; ++i) {
        TimeSource_Create(TIME_SOURCE_GAME_ID, kPeriodFrames, 1, &callback, nullptr, -1, 1);
    }
    TimeSource_Start(TIME_SOURCE_GAME_ID);
    // Stagger the sources so that about a hundredth of them expires in each frame.
    int i = 0;
    for (CTimeSource* source : TimeSource_GetGameRoot()->children) {
        static_cast<CConfigurableTimeSource*>(source)->elapsed = i++ % static_cast<int>(kPeriodFrames);
    }
}

}  // namespace

static void BM_TimeSourcePass(benchmark::State& state)
{
    BenchScriptScope scope;
    BenchLoopScope loop;
    Prepare();
    g_calls = 0;
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Run_GetClock().deltaTime = static_cast<int64_t>(kFrameBudgetMicroseconds);
        Run_ProcessTimeSources();
        ++frames;
    }
    state.counters["fires_per_frame"] = static_cast<double>(g_calls) / static_cast<double>(frames);
    const double spent = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double perFrame = spent / static_cast<double>(frames);
    state.counters["us_per_frame"] = perFrame;
    state.counters["ratio_to_budget"] = perFrame / kFrameBudgetMicroseconds;
    TimeSource_Shutdown();
}
BENCHMARK(BM_TimeSourcePass)->Unit(benchmark::kMicrosecond);
