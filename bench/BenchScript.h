// The script core as every benchmark finds and leaves it, and built-in look-ups whose failure skips the benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include "Files/Code/Script.h"

// Forgets every built-in, script binding and cached method, and the compiled game's script table:
// the script-core state the benchmarks set up for themselves.
void BenchScript_Reset();

// Resets the script core when made and again when it ends, so that a benchmark registers what it
// uses and leaves nothing behind for the next one, whatever the order.
class BenchScriptScope {
public:
    BenchScriptScope() { BenchScript_Reset(); }
    ~BenchScriptScope() { BenchScript_Reset(); }
    BenchScriptScope(const BenchScriptScope&) = delete;
    BenchScriptScope& operator=(const BenchScriptScope&) = delete;
};

// A whole collection, then the emptied object shells deleted: the program deletes them in its frame
// waits, which benchmarks do not run, so without this every struct a benchmark made stays allocated.
void BenchScript_CollectGarbage();

// Runs BenchScript_CollectGarbage when it ends: for benchmarks whose built-in calls drop arrays and
// structs that no frame collects.
class BenchGarbageScope {
public:
    BenchGarbageScope() = default;
    ~BenchGarbageScope() { BenchScript_CollectGarbage(); }
    BenchGarbageScope(const BenchGarbageScope&) = delete;
    BenchGarbageScope& operator=(const BenchGarbageScope&) = delete;
};

// For its lifetime: a struct that scripts run on (self and other), held by a root source; when it
// ends, the struct is let go and BenchScript_CollectGarbage frees it with all the garbage the scripts left
// (without one, each run's arrays and strings stay allocated for the rest of the program).
class BenchSelfScope {
public:
    BenchSelfScope();
    ~BenchSelfScope();
    BenchSelfScope(const BenchSelfScope&) = delete;
    BenchSelfScope& operator=(const BenchSelfScope&) = delete;

    KVObjectBase* Self() const { return m_self; }

private:
    KVObjectBase* m_self = nullptr;
};

// The program's built-in variable table (argument_relative, argument, argument0 .. argument15 and
// argument_count among them, in that order), registered as the program does whenever it is missing.
void BenchScript_EnsureArgumentVariables();
// The variable store and interpreter set up once for the process (no instance slots, no globals), then
// the built-in variable table as above: what benchmarks of variable access start from.
void BenchScript_EnsureVariableStore();

// The record of a registered built-in; null, with the benchmark skipped naming it, when none has the name.
const FunctionRecord* BenchScript_Builtin(benchmark::State& state, const char* name);

// Seconds per item as the counter "per_instance" (printed with its SI prefix: "38n" is 38 ns per item),
// for benchmarks whose every iteration walks count instances.
inline void BenchScript_PerInstance(benchmark::State& state, int64_t count)
{
    state.counters["per_instance"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
