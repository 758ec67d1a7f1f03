// Shared set-up of the built-in variable tests: the real variable table over the dispatch fixture, and reads and writes by name.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

// A value for a setter: what a script would assign.
RValue Variable_TestNumber(double value);
RValue Variable_TestString(const char* text);

class VariableTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The getter's value (undefined when it failed; *ok says whether it succeeded).
    RValue Get(const char* name, CInstance* self, int32_t index = ARRAY_NO_INDEX, bool* ok = nullptr);
    double GetReal(const char* name, CInstance* self, int32_t index = ARRAY_NO_INDEX);
    // The setter's answer; the value is released afterwards.
    bool Set(const char* name, CInstance* self, RValue value, int32_t index = ARRAY_NO_INDEX);
    bool SetReal(const char* name, CInstance* self, double value, int32_t index = ARRAY_NO_INDEX);

    CObject* m_object = nullptr;
    CInstance* m_self = nullptr;
    ScriptErrorCapture* m_errors = nullptr;
};

// The variable fixture with the run's globals made first (the global table and the game-wide values
// that global variables read), freed again at the end.
class VariableGlobalsTest : public VariableTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
