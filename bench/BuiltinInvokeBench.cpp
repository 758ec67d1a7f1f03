// Benchmarks of what the argument padding of a built-in call costs over calling the built-in directly.
//
// Every road from a script into a built-in goes through Function_Invoke, which hands a built-in that
// was given fewer values than it may read a padded copy of them. Each case here has an "_Anchor" twin
// that calls the same body directly with the same values, so scripts/run-bench.sh prints the ratio.
#include "Files/Code/Builtin/BuiltinFunction.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Value/RValue.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// The most values a case passes: room for every shape below.
constexpr int kMostArguments = 4;

// Adds its first argument to the result, so that the call cannot be left out.
BUILTIN_FUNCTION(BenchFirstArgument)
{
    result.real += argc > 0 ? args[0].real : 0.0;
}

// The shapes of the calls the interpreter makes most: a built-in of any count given two values
// (script_execute), one of a fixed count given all of them, and one given fewer than it declares.
struct InvokeShape {
    int32_t declared;
    int32_t given;
};
constexpr InvokeShape kShapes[] = {{FUNCTION_ANY_ARGUMENTS, 2}, {3, 3}, {3, 1}};

// The function through a volatile pointer, as the registry hands it out: the call is not inlined.
BuiltinFunction volatile g_function = &BenchFirstArgument;

template <bool kPadded>
void RunInvoke(benchmark::State& state)
{
    const InvokeShape shape = kShapes[state.range(0)];
    RValue args[kMostArguments];
    for (RValue& value : args) {
        value = RValue_MakeReal(1.0);
    }
    RValue result = RValue_MakeReal(0.0);
    for (auto _ : state) {
        if constexpr (kPadded) {
            Function_Invoke(g_function, shape.declared, result, nullptr, nullptr, shape.given, args);
        } else {
            g_function(result, nullptr, nullptr, shape.given, args);
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(shape.declared == FUNCTION_ANY_ARGUMENTS ? "any count" : "fixed count");
}

void BM_BuiltinInvoke(benchmark::State& state)
{
    RunInvoke<true>(state);
}

void BM_BuiltinInvoke_Anchor(benchmark::State& state)
{
    RunInvoke<false>(state);
}

}  // namespace

BENCHMARK(BM_BuiltinInvoke)->DenseRange(0, 2);
BENCHMARK(BM_BuiltinInvoke_Anchor)->DenseRange(0, 2);
