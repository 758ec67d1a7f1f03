// Test scaffolding for script exceptions and error reports: the interpreter with the internal built-ins, probe built-ins and a fixture.
//
// Programs are assembler text (tests/Harness/Assembler.h) in which {label} stands for the byte
// offset of a label, so try hooks can name their catch and finally blocks.
#pragma once

#include "Files/Code/CCode.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Support/ScopedHook.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KVObjectBase;

enum class Loop { Threaded, Decode };

const char* LoopName(Loop loop);

// How often err_count ran since the fixture's set-up.
extern int g_countCalls;
// The code err_enter runs as a nested entry.
extern CCode* g_enterCode;
// Console texts seen while a ConsoleCapture lives.
extern std::vector<std::string> g_consoleTexts;

// The interpreter, the variable registry, the internal built-ins and these probe built-ins, once
// per process; marks the calling thread as the main thread.
//   err_raise([text])        VM_Error with the text ("boom" without one)
//   err_native_throw(value)  throws a KVTDLException holding the value
//   err_count()              counts its calls; gives the count
//   err_enter()              runs g_enterCode as a nested entry; gives its result
//   err_text(k)              the string kTexts[k]
//   err_handler(value)       prints "handler got <message>" and gives 7
//   err_argument_count()     the current argument count
//   err_unset()              an unset value
void ErrorsTest_Install();

// The texts err_text gives.
extern const char* const kTexts[];

// The error switches, the exception state, the current event and the pending room back to their
// start values.
void ErrorsTest_ResetState();

// A code block from the text ({label} replaced by label offsets); the test fails on a mistake.
// The caller owns it.
std::unique_ptr<CCode> ErrorsTest_MakeCode(std::string_view text, const char* name, int32_t locals);

// Collects every console text while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    // Every text joined.
    std::string Text() const;

private:
    ScopedHook<ConsoleTextHook> m_hook;
};

class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CCode* Code(std::string_view text, const char* name = "test_code", int32_t locals = 4);
    // The same, bound to script slot index (id 100000 + index).
    CCode* Script(int32_t index, std::string_view text, int32_t locals = 4);
    // Runs the block through the loop; the result starts undefined.
    RValue Run(CCode* code, Loop loop);

private:
    std::vector<std::unique_ptr<CCode>> m_codes;
};

// Members of a struct value, for checks.
std::string MemberText(const RValue& object, const char* name);
double MemberNumber(const RValue& object, const char* name);
const RValue* Member(const RValue& object, const char* name);

// Program pieces.
std::string PushInt(int32_t n);
// @@try_hook@@ with catch and finally labels ("" for none).
std::string TryHook(const char* catchLabel, const char* finallyLabel);
std::string Call(const char* name, int32_t argumentCount);
