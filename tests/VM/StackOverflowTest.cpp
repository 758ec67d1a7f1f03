// A native stack overflow inside the interpreter is reported and ends the process with exit code 1.
#include "VM/VMTestSupport.h"

#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMStackGuard.h"
#include "Harness/Assembler.h"
#include "Harness/ChildProcess.h"

#include <string>

namespace {

// Code that enters itself through a built-in: native recursion without end.
TEST_CHILD(InterpreterNativeRecursion)
{
    VMTest_Install();
    Error_SetHeadless(true);
    Assembler assembler;
    if (!assembler.Assemble("call.i vm_test_enter 0\nret.v")) {
        return 2;
    }
    g_enterCode = assembler.MakeCode("test_endless_entry");
    RValue result = RValue_MakeUndefined();
    VM_Execute(g_enterCode, nullptr, nullptr, &result, nullptr, 0, nullptr);
    return 3;  // not reached: the overflow ends the process
}

TEST(StackOverflowTest, DeepNativeRecursionReportsAndExitsWithCodeOne)
{
    ChildResult child = TestChild_Run("InterpreterNativeRecursion");
    EXPECT_EQ(child.exitCode, static_cast<unsigned long>(VM_STACK_OVERFLOW_EXIT_CODE)) << child.output;
    // The report's text is written with its terminating zero.
    const std::string report("Stack Overflow detected!!! exiting...", sizeof "Stack Overflow detected!!! exiting...");
    EXPECT_NE(child.output.find(report), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("Stack overflow detected - test_endless_entry"), std::string::npos) << child.output;
}

using StackGuardTest = InterpreterTest;

TEST_F(StackGuardTest, GuardIsHeldOnlyWhileAnEntryRuns)
{
    g_enterCode = Code("push.i.i 1\nconv.i.v\nret.v", "test_inner");
    CCode* code = Code("call.i vm_test_enter 0\nret.v");
    EXPECT_EQ(VMStackGuard::Depth(), 0);
    RValue result = Run(code, Loop::Threaded);
    EXPECT_DOUBLE_EQ(result.real, 1);
    EXPECT_EQ(VMStackGuard::Depth(), 0);
}

}  // namespace
