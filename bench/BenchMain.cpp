// The main of the benchmark program: the program's start-up wiring, then the benchmarks the command line selects.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "BenchReporter.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/DummyConsole.h"
#include "Platform/MemoryManager.h"
#include "Win32/CrashHandler.h"
#include "Win32/RunnerHooks.h"

int main(int argc, char** argv)
{
    MemoryManager::Init();
    // The benchmarks run with the program's wiring of lower tiers to the shell, as the tests do; as
    // there, only the overlay's own benchmarks start the debug overlay.
    Win32_InstallHooks();
    DebugView_SetOverlayListener(DebugOverlayListener{});
    // Google Benchmark runs every single-threaded benchmark on the thread that calls it: the game's main thread.
    Runner_MarkMainThread();
    // No benchmark may wait for a player; a crash ends the run with the program's report and exit
    // code 1 (and its dump in the temporary folder) instead of the system's crash dialog.
    Support_SetMessageBoxesEnabled(false);
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    Win32_InstallCrashHandling(false, (std::string(temp) + "tandrel-bench-dumps").c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The runner's progress lines (games loaded, debugger links opened, ...) are not results: the
    // run prints only what the benchmarks measure, and warnings.
    static DummyConsole quiet;
    tagIConsole* const progress = ReleaseConsole;
    ReleaseConsole = &quiet;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ReleaseConsole = progress;
    // A benchmark whose set-up failed measured nothing: the run fails, naming it.
    for (const std::string& failed : reporter.Failed()) {
        std::fprintf(stderr, "benchmark failed: %s\n", failed.c_str());
    }
    return reporter.Failed().empty() ? 0 : 1;
}
