// Benchmarks of the WELL512 draw against std::mt19937 and of a math built-in through the registry
// against the plain libm call.
#include "BenchScript.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Code/Script.h"
#include "Files/Support/Support_Random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

// Draws per benchmark iteration: enough to hide the loop's own cost.
constexpr int kDrawsPerIteration = 1024;

void BM_RandomNextUInt32(benchmark::State& state)
{
    Random_SetSeed(12345);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDrawsPerIteration; ++i) {
            sum += Random_NextUInt32();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}
BENCHMARK(BM_RandomNextUInt32);

void BM_RandomNextUInt32_Anchor(benchmark::State& state)
{
    std::mt19937 generator(12345);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDrawsPerIteration; ++i) {
            sum += generator();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}
BENCHMARK(BM_RandomNextUInt32_Anchor);

// "sin" looked up once, then called the way the interpreter calls a built-in.
void BM_MathSinThroughRegistry(benchmark::State& state)
{
    BenchScriptScope scope;
    Math_RegisterFunctions();
    const FunctionRecord* record = BenchScript_Builtin(state, "sin");
    if (record == nullptr) {
        return;
    }
    const BuiltinFunction sinBuiltin = record->function;
    RValue result = RValue_MakeUndefined();
    double x = 0.5;
    for (auto _ : state) {
        RValue argument = RValue_MakeReal(x);
        sinBuiltin(result, nullptr, nullptr, 1, &argument);
        benchmark::DoNotOptimize(result.real);
        x += 1e-9;
    }
}
BENCHMARK(BM_MathSinThroughRegistry);

void BM_MathSinThroughRegistry_Anchor(benchmark::State& state)
{
    double x = 0.5;
    double r = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        r = std::sin(x);
        benchmark::DoNotOptimize(r);
        x += 1e-9;
    }
}
BENCHMARK(BM_MathSinThroughRegistry_Anchor);

}  // namespace
