// The main of the benchmark program: the program's start-up wiring, then the benchmarks the command line selects.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchReporter.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/MemoryManager.h"
#include "Win32/RunnerHooks.h"

int main(int argc, char** argv)
{
    MemoryManager::Init();
    // The benchmarks run with the program's wiring of lower tiers to the shell, as the tests do.
    Win32_InstallHooks();
    // Google Benchmark runs every single-threaded benchmark on the thread that calls it: the game's main thread.
    Runner_MarkMainThread();
    // No benchmark may wait for a player.
    Support_SetMessageBoxesEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark whose set-up failed measured nothing: the run fails, naming it.
    for (const std::string& failed : reporter.Failed()) {
        std::fprintf(stderr, "benchmark failed: %s\n", failed.c_str());
    }
    return reporter.Failed().empty() ? 0 : 1;
}
