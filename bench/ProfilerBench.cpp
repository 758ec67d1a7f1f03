// Benchmark of what an unprofiled frame pays for the profiler: a million built-in calls, each inside the
// measured scope the interpreter opens while the profiler is off (one byte test on the way in and one on
// the way out). The anchor makes the same calls with no profiler code at all.
#include "BenchScript.h"
#include "Files/Debug/Profiler.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int32_t kCalls = 1000000;

void ProfilerBenchBuiltin(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    result.real += static_cast<double>(argc) + 1.0;
}

// The registered record the calls go through (a call through its pointer, as the interpreter's).
const FunctionRecord* Register(benchmark::State& state)
{
    Function_Add("profiler_bench_builtin", &ProfilerBenchBuiltin, 0);
    return BenchScript_Builtin(state, "profiler_bench_builtin");
}

void BM_ProfilerOffBuiltinCalls(benchmark::State& state)
{
    BenchScriptScope scope;
    const FunctionRecord* record = Register(state);
    if (record == nullptr) {
        return;
    }
    g_ProfilerActive = false;
    RValue result = RValue_MakeReal(0);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCalls; ++i) {
            const ProfilerScope zone(PROFILER_KIND_BUILTIN, static_cast<uint32_t>(i));
            record->function(result, nullptr, nullptr, 0, nullptr);
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_ProfilerOffBuiltinCalls_Anchor(benchmark::State& state)
{
    BenchScriptScope scope;
    const FunctionRecord* record = Register(state);
    if (record == nullptr) {
        return;
    }
    RValue result = RValue_MakeReal(0);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCalls; ++i) {
            record->function(result, nullptr, nullptr, 0, nullptr);
        }
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace

BENCHMARK(BM_ProfilerOffBuiltinCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilerOffBuiltinCalls_Anchor)->Unit(benchmark::kMillisecond);
