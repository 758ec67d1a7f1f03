// Benchmarks of the array built-ins against the standard library doing the same work: sort, push and unique.
#include "BenchScript.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Sort.h"
#include "Harness/Assembler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Elements per run: the size the targets are stated for.
constexpr int32_t kElements = 1000000;
// Elements the byte-code comparator sorts: enough comparisons for a stable figure in a short run.
constexpr int32_t kScriptSortElements = 20000;
// array_unique draws values from this many distinct ones, so about half the elements repeat.
constexpr int32_t kDistinctValues = kElements / 2;

// Seeding on each call makes the draws repeat exactly, so the built-in and its anchor sort the
// same data, and a smaller count yields the leading part of a larger one. The count must not be
// negative, since it is cast to an unsigned size.
std::vector<double> RandomDoubles(int32_t count)
{
    Random_SetSeed(7);
    std::vector<double> values(static_cast<size_t>(count));
    for (double& d : values) {
        d = Random_NextDouble(1.0);
    }
    return values;
}

// The array built-ins' family and one of them; null (the benchmark skipped) when it is missing.
BuiltinFunction Register(benchmark::State& state, const char* name)
{
    // The family is registered before the lookup by name, on each call, so no benchmark depends on
    // another having run first.
    Math_RegisterFunctions();
    const FunctionRecord* record = BenchScript_Builtin(state, name);
    return record != nullptr ? record->function : nullptr;
}

// An array value holding the numbers.
RValue MakeArray(const std::vector<double>& values)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    // The argument is the highest index to hold, not the count: 1000000 values pass 999999. An
    // empty list passes -1 and the loop below writes nothing, which is how the push benchmark gets
    // its empty array. Growing first is what makes the direct writes to elements valid.
    RefArray_GrowToInclude(array.arr, static_cast<int32_t>(values.size()) - 1);
    for (size_t i = 0; i < values.size(); ++i) {
        array.arr->elements[i] = RValue_MakeReal(values[i]);
    }
    // The caller owns the array and has to release it with RValue_Free.
    return array;
}

// Runs one built-in with both of its middle pointers null and discards the answer. The result
// starts as undefined, so freeing it is right even if the built-in leaves it untouched, and an
// array returned by array_unique does not pile up over the iterations. The arguments remain the
// caller's to free.
void CallBuiltin(BuiltinFunction function, int argc, RValue* args)
{
    RValue result = RValue_MakeUndefined();
    function(result, nullptr, nullptr, argc, args);
    RValue_Free(&result);
}

// Sorting changes the array it is given, so each iteration needs a new unsorted one. Building and
// freeing a million elements happens with the timer paused, leaving only the call in the figure.
void BM_ArraySortNumbers(benchmark::State& state)
{
    BenchScriptScope scope;
    BenchGarbageScope garbage;
    const BuiltinFunction sort = Register(state, "array_sort");
    if (sort == nullptr) {
        return;
    }
    const std::vector<double> values = RandomDoubles(kElements);
    for (auto _ : state) {
        state.PauseTiming();
        RValue args[2] = {MakeArray(values), RValue_MakeBool(true)};
        state.ResumeTiming();
        CallBuiltin(sort, 2, args);
        state.PauseTiming();
        // Only the array is freed here, as the bool beside it holds no storage. The timer is
        // resumed afterwards so that the next iteration starts with it running.
        RValue_Free(&args[0]);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArraySortNumbers)->Unit(benchmark::kMillisecond);

void BM_ArraySortNumbers_Anchor(benchmark::State& state)
{
    const std::vector<double> values = RandomDoubles(kElements);
    for (auto _ : state) {
        state.PauseTiming();
        // The copy is made off the clock for the same reason as in the built-in's benchmark: a
        // second pass over sorted data would measure a different case.
        std::vector<double> copy = values;
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ArraySortNumbers_Anchor)->Unit(benchmark::kMillisecond);

// A byte-code comparator (argument0 - argument1) through the real interpreter; the counter gives the
// seconds per comparison (the sort's comparisons counted on the same data with a native comparator,
// which answers the same).
void BM_ArraySortByteCodeComparator(benchmark::State& state)
{
    BenchScriptScope scope;
    BenchGarbageScope garbage;
    const BuiltinFunction sort = Register(state, "array_sort");
    if (sort == nullptr) {
        return;
    }
    BenchScript_EnsureVariableStore();
    // The operands are the numbers found for the two variables, so they are looked up at run time
    // and written into the assembly text. For 0.25 and 0.75 the script returns -0.5; a negative
    // answer puts the first value ahead, matching the native less-than below.
    const std::string text = "push.v args " + std::to_string(Variable_BuiltIn_Find("argument0")) + "\npush.v args " +
                             std::to_string(Variable_BuiltIn_Find("argument1")) + "\nsub.v.v\nret.v\n";
    Assembler assembler;
    if (!assembler.Assemble(text)) {
        state.SkipWithError(assembler.Error().c_str());
        return;
    }
    // The script at index 0 receives the assembled code and is marked as its owner, so this
    // function does not free it.
    Script_SetCode(0, assembler.MakeCode("bench_compare", 0, 0));
    Script_Get(0)->ownsCode = true;
    const std::vector<double> values = RandomDoubles(kScriptSortElements);
    // Indices are sorted rather than the values, which stay as drawn for the timed runs. The
    // counter is captured by reference, so it keeps its total even if the sort copies the
    // comparator. This pass finishes before timing begins.
    std::vector<int32_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int32_t>(i);
    }
    int64_t comparisons = 0;
    Sort_InBounds(order.data(), order.size(), [&](int32_t x, int32_t y) {
        ++comparisons;
        return values[static_cast<size_t>(x)] < values[static_cast<size_t>(y)];
    });
    for (auto _ : state) {
        state.PauseTiming();
        // The second argument is a number here, not a bool: it is how the sort reaches the
        // comparator script set above.
        RValue args[2] = {MakeArray(values), RValue_MakeReal(100000)};
        state.ResumeTiming();
        CallBuiltin(sort, 2, args);
        state.PauseTiming();
        RValue_Free(&args[0]);
        state.ResumeTiming();
    }
    // An inverted rate is elapsed time divided by the value. With 300000 comparisons per sort, 10
    // iterations and 1.5 seconds, that is 1.5 / 3000000 = 5e-7, or 500 ns each.
    state.counters["ns_per_comparison"] = benchmark::Counter(
        static_cast<double>(comparisons) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArraySortByteCodeComparator)->Unit(benchmark::kMillisecond);

void BM_ArrayPush(benchmark::State& state)
{
    BenchScriptScope scope;
    BenchGarbageScope garbage;
    const BuiltinFunction push = Register(state, "array_push");
    if (push == nullptr) {
        return;
    }
    for (auto _ : state) {
        // Each iteration starts from an empty array inside the timed part, so the cost of growing
        // it to a million elements is counted along with the calls.
        RValue args[2] = {MakeArray({}), RValue_MakeReal(0.0)};
        for (int32_t i = 0; i < kElements; ++i) {
            // Only the number is replaced; the value keeps the real kind it was given by
            // RValue_MakeReal, so no new argument has to be built for each push.
            args[1].real = i;
            CallBuiltin(push, 2, args);
        }
        state.PauseTiming();
        RValue_Free(&args[0]);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArrayPush)->Unit(benchmark::kMillisecond);

void BM_ArrayPush_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        // Nothing is reserved, so the vector also pays for its reallocations while growing.
        std::vector<RValue> values;
        for (int32_t i = 0; i < kElements; ++i) {
            values.push_back(RValue_MakeReal(i));
        }
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_ArrayPush_Anchor)->Unit(benchmark::kMillisecond);

std::vector<double> RepeatingValues()
{
    Random_SetSeed(11);
    std::vector<double> values(static_cast<size_t>(kElements));
    for (double& d : values) {
        // Whole numbers turned into doubles give equal bits for equal values and no negative zero,
        // so comparing bits in the anchor agrees with comparing numbers.
        d = Random_NextInt(kDistinctValues);
    }
    return values;
}

void BM_ArrayUnique(benchmark::State& state)
{
    BenchScriptScope scope;
    BenchGarbageScope garbage;
    const BuiltinFunction unique = Register(state, "array_unique");
    if (unique == nullptr) {
        return;
    }
    const std::vector<double> values = RepeatingValues();
    // One array serves all iterations, which relies on array_unique leaving its input as it was;
    // otherwise later passes would find fewer repeats. It is freed once, after the loop.
    RValue array = MakeArray(values);
    for (auto _ : state) {
        RValue args[1] = {array};
        CallBuiltin(unique, 1, args);
    }
    RValue_Free(&array);
}
BENCHMARK(BM_ArrayUnique)->Unit(benchmark::kMillisecond);

// The same pass with a hash set of the values' bits, keeping the first of each in a vector.
void BM_ArrayUnique_Anchor(benchmark::State& state)
{
    const std::vector<double> values = RepeatingValues();
    for (auto _ : state) {
        std::unordered_set<int64_t> seen;
        // Room for the worst case, with no repeats at all, keeps rehashing and reallocation out of
        // the pass.
        seen.reserve(values.size());
        std::vector<double> kept;
        kept.reserve(values.size());
        for (double d : values) {
            int64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            // The insertion reports true only for bits not seen before, so the order of first
            // appearance is kept: 3, 1, 3 gives 3, 1.
            if (seen.insert(bits).second) {
                kept.push_back(d);
            }
        }
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(BM_ArrayUnique_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
