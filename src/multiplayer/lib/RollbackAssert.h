// The session core's assertion report: the log line, the box, and the end of the process with exit code 1.
#pragma once

// The exit code of a process that a session assertion ended.
constexpr int ROLLBACK_ASSERTION_EXIT_CODE = 1;

// Writes "Assertion: <expression> @ <source>:<line> (pid:<id>)" to the rollback log (followed by
// blank lines), shows it through Platform_AssertFailed and ends the process with exit code 1.
// expression and source are the report's own texts, not the C++ ones.
[[noreturn]] void Rollback_AssertionFailed(const char* expression, const char* source, int line);

// Checks a session invariant in every build: a broken one ends the process with the report.
#define ROLLBACK_ASSERT(condition, expression, source)                 \
    do {                                                               \
        if (!(condition)) {                                            \
            Rollback_AssertionFailed((expression), (source), __LINE__); \
        }                                                              \
    } while (0)
