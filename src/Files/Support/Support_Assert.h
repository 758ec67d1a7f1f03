// SUPPORT_ASSERT: checks of the invariants the headers state, switched on by the test programs.
//
// The program and the tests share one build, so the checks are switched at run time: the test main
// turns them on, the game leaves them off and pays one predictable branch per check. They stand
// where a broken invariant would otherwise show up far away (the interpreter's call-record chain and
// stack red zone, the collector's marking state), not on per-instruction paths.
#pragma once

// Whether the checks run (off until switched on).
bool Support_AssertionsActive();
void Support_SetAssertionsActive(bool active);

// Writes the failed condition with its place to standard error and ends the process.
[[noreturn]] void Support_AssertionFailed(const char* condition, const char* file, int line);

#define SUPPORT_ASSERT(condition)                                        \
    do {                                                                 \
        if (Support_AssertionsActive() && !(condition)) {                \
            Support_AssertionFailed(#condition, __FILE__, __LINE__);     \
        }                                                                \
    } while (0)
