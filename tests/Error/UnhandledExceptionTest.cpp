// Exceptions nothing catches: the report with its '#' lines and exit code 1, the user's handler and its exit code, and the fatal execution fault.
#include "Error/ErrorTestSupport.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/VM/ExceptionBuiltins.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Support/ExitCode.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

// Exercises the end of a run whose error no script catches. Scenarios that end the process are
// child bodies started by name through TestChild_Run, and the parent test then checks the exit
// code and searches the captured output. RunUncaught is the common path of the two exception
// children, which differ only in what they install before it: a shutdown hook or a user handler.
// The UnhandledHandlerTest cases stay in the test process and check how the handler is installed,
// replaced and refused.
const std::string kHashes(92, '#');

// Runs a program that raises "boom" from a built-in, with no try block; the exception goes to the
// report as the runner's outermost catch sites hand it over.
int RunUncaught()
{
    ErrorsTest_Install();
    std::unique_ptr<CCode> code = ErrorsTest_MakeCode(PushInt(1) + Call("err_raise", 0) + "ret.v\n", "scr_boom", 0);
    try {
        VM_Execute(code.get(), nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    } catch (const KVTDLException& exception) {
        VM_ReportUnhandledException(exception);
    }
    // Reached only if nothing was thrown or the report returned; 0 differs from both the 1 and the
    // 7 that the parent tests expect.
    return 0;
}

TEST_CHILD(UncaughtReport)
{
    // The hook has to be set before RunUncaught, since the report is expected to end the process.
    // It throws an int, which a catch of std::exception would not stop.
    VM_SetUnhandledShutdown([] {
        std::printf("shutdown ran\n");
        // Flushed before the throw, so the line does not depend on how the process ends.
        std::fflush(stdout);
        throw 1;
    });
    return RunUncaught();
}

TEST_CHILD(UncaughtWithHandler)
{
    // Needed before the lookup of err_handler, which comes ahead of the install inside
    // RunUncaught.
    ErrorsTest_Install();
    int32_t handler = -1;
    Function_Find("err_handler", &handler);
    RValue argument = RValue_MakeReal(handler);
    RValue previous = RValue_MakeUndefined();
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &argument);
    return RunUncaught();
}

// Takes a copy and drops each '\r', so that output with CRLF line ends matches expected texts
// written with '\n'.
std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

TEST(UnhandledException, TheReportFramesTheLongMessageWithHashLinesAndExitsWithOne)
{
    const ChildResult result = TestChild_Run("UncaughtReport");
    const std::string output = WithoutCarriageReturns(result.output);
    EXPECT_EQ(result.exitCode, 1u);
    const std::string report = kHashes + "\nERROR in action number 1\nof Create Event for object <undefined>:\nboom\n" +
                               " at scr_boom (line -1) - <unknown source line>\n" + kHashes + "\nerr_raise\n";
    // A search and not a comparison, so other output may stand before and after the report.
    EXPECT_NE(output.find("ERROR!!! :: " + report), std::string::npos) << output;
    EXPECT_NE(output.find("shutdown ran"), std::string::npos) << "the shutdown runs and what it throws is swallowed";
}

TEST(UnhandledException, TheUsersHandlerDecidesTheExitCode)
{
    const ChildResult result = TestChild_Run("UncaughtWithHandler");
    const std::string output = WithoutCarriageReturns(result.output);
    // 7 can be told apart from the report's 1 and from the 0 at the end of RunUncaught.
    EXPECT_EQ(result.exitCode, 7u);
    EXPECT_NE(output.find("handler got boom"), std::string::npos) << output;
    EXPECT_EQ(output.find(kHashes), std::string::npos) << "no report when the handler ran";
}

TEST_CHILD(FatalExecutionFault)
{
    ErrorsTest_Install();
    // Off the main thread the report is never thrown, so it returns and the process ends.
    std::thread worker([] {
        VMFrame frame{};
        VM_ExecutionError(&frame, "Push :: Execution Error - %s", "Instruction malformed");
    });
    // Destroying a thread that is still joinable calls std::terminate, which would hide the exit
    // code under test.
    worker.join();
    return 0;
}

TEST(UnhandledException, AFatalExecutionFaultEndsTheProcessWithMinusOne)
{
    const ChildResult result = TestChild_Run("FatalExecutionFault");
    // The cast through uint32_t turns -1 into 4294967295. Cast straight to a 64-bit unsigned long
    // it would be sign-extended and not match a 32-bit exit code.
    EXPECT_EQ(result.exitCode, static_cast<unsigned long>(static_cast<uint32_t>(VM_EXECUTION_ERROR_EXIT_CODE)));
    EXPECT_NE(result.output.find("Push :: Execution Error - Instruction malformed"), std::string::npos)
        << result.output;
}

class UnhandledHandlerTest : public ErrorsTest {};

TEST_F(UnhandledHandlerTest, InstallingGivesThePreviousHandler)
{
    int32_t handler = -1;
    ASSERT_TRUE(Function_Find("err_handler", &handler));
    RValue argument = RValue_MakeReal(handler);
    RValue first = RValue_MakeUndefined();
    F_ExceptionUnhandledHandler(first, nullptr, nullptr, 1, &argument);
    EXPECT_EQ(first.Kind(), KIND_UNDEFINED) << "nothing was installed before";
    // Asserted, because the next line reads obj. The handler went in as a number and is held as a
    // method object.
    ASSERT_EQ(Exception_GetUnhandledHandler()->Kind(), KIND_OBJECT);
    EXPECT_EQ(Exception_GetUnhandledHandler()->obj->kind, OBJECT_KIND_METHOD);

    RValue none = RValue_MakeUndefined();
    RValue second = RValue_MakeUndefined();
    // Passing undefined removes the handler, and the result hands back the one that was installed.
    F_ExceptionUnhandledHandler(second, nullptr, nullptr, 1, &none);
    ASSERT_EQ(second.Kind(), KIND_OBJECT);
    EXPECT_EQ(second.obj->kind, OBJECT_KIND_METHOD);
    EXPECT_EQ(Exception_GetUnhandledHandler()->Kind(), KIND_UNDEFINED);
    RValue_Free(&second);
}

TEST_F(UnhandledHandlerTest, WhatCannotBeCalledIsRefused)
{
    struct Case {
        RValue argument;
        const char* error;
    };
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "not callable");
    const Case cases[] = {
        {RValue_MakeReal(99999), "attempting to call invalid function with script index 99999"},
        {RValue_MakeInt32(100077), "attempting to call invalid function with script index 100077"},
        {text, "argument needs to be callable"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so LastError cannot be left over from the case before.
        ScriptErrorCapture errors;
        RValue argument = c.argument;
        RValue result = RValue_MakeUndefined();
        F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &argument);
        EXPECT_EQ(errors.LastError(), c.error);
        EXPECT_EQ(Exception_GetUnhandledHandler()->Kind(), KIND_UNDEFINED);
    }
    // Freed once and after the loop, because the table and the loop work on copies of this value.
    RValue_Free(&text);
}

}  // namespace
