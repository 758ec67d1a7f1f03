// Runs a named piece of test code in a child copy of the test executable and reports what it did.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The result of one child run: its exit code and everything it wrote to stdout and stderr.
struct ChildResult {
    unsigned long exitCode = 0;
    std::string output;
};

using ChildBody = int (*)();

// Registers a child body under a name; the TEST_CHILD macro does this before main.
bool TestChild_Register(const char* name, ChildBody body);

// Starts this executable again running only the named child body; waits for it to end.
ChildResult TestChild_Run(const char* name);
// The same with another copy of the test executable (a path with spaces, say).
ChildResult TestChild_RunProgram(const char* exePath, const char* name);

// What a child run starts with besides this process's state: environment variables set (an empty
// text sets the variable to the empty value, no text removes it) and a working folder (empty: this
// process's).
struct ChildLaunch {
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string workingFolder;
};
// Runs the named child body with that environment and working folder; this process's own
// environment is put back afterwards.
ChildResult TestChild_RunWith(const char* name, const ChildLaunch& launch);

// Called by the test main: when the command line asks for a child body, runs it and returns true.
bool TestChild_Dispatch(int argc, char** argv, int* exitCode);

// Declares a child body: TEST_CHILD(Name) { ...; return exitCode; }
#define TEST_CHILD(name)                                                   \
    static int TestChildBody_##name();                                     \
    static const bool TestChildRegistered_##name =                         \
        TestChild_Register(#name, &TestChildBody_##name);                  \
    static int TestChildBody_##name()
