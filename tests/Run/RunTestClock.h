// The run-loop tests' clock: a test hook over the microsecond clock and the sleeps, and a recording hook table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Run/RunHooks.h"

// Time stands still until a test or a sleep moves it.
struct TestClock {
    static int64_t now;
    // Every sleep in order: length and whether it was precise.
    static std::vector<std::pair<int64_t, bool>> sleeps;

    static void Install();
    static void Remove();
    static void Advance(int64_t microseconds) { now += microseconds; }
};

// The names of the hooks called, in order (and values the hooks note).
struct HookTrace {
    static std::vector<std::string> calls;
    // Fills every tracing entry of the table (leaving the rest null).
    static RunHooks Tracing();
    static bool Contains(const std::string& call);
    static int Count(const std::string& call);
};

// The runner core's reset (Run_ResetForTests) with the test clock installed.
void RunTest_ResetAll();
// Undoes RunTest_ResetAll's installations.
void RunTest_Finish();
