// Run-time errors and warnings: formatting, the test hook and the output without it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Files/Code/Error/VMError.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Checks the path of an error or warning from its format string to the installed handler, or to
// the default output when there is none. ScriptErrorCapture stands in as the handler in its
// collecting, counting and throwing modes, while the hook tests install plain functions. The
// handler is shared by the whole process, so a test that replaces it has to put the old one back;
// the default output is checked in a child process.
TEST(VMError, FormatsAndHandsTheTextToTheHandler)
{
    ScriptErrorCapture errors;
    VM_Error("Variable Index [%d] out of range [%d]", 5, 3);
    VM_Warning("careful %s", "there");
    ASSERT_EQ(errors.Errors().size(), 1u);
    EXPECT_EQ(errors.Errors()[0], "Variable Index [5] out of range [3]");
    ASSERT_EQ(errors.Warnings().size(), 1u);
    EXPECT_EQ(errors.Warnings()[0], "careful there");
}

TEST(VMError, ScriptTextPassedAsAnArgumentIsNotAFormat)
{
    ScriptErrorCapture errors;
    // Read as a format, "%s" and "%n" would take arguments that were not passed, and "%n" would
    // even write through one.
    const char* scriptText = "100% %s %n";
    VM_Error("%s", scriptText);
    EXPECT_EQ(errors.LastError(), scriptText);
}

TEST(VMError, LongTextsAreCut)
{
    ScriptErrorCapture errors;
    std::string longText(5000, 'x');
    VM_Error("%s", longText.c_str());
    // Of the 5000 characters 1023 arrive; the rest is dropped without a further error.
    EXPECT_EQ(errors.LastError().size(), 1023u);
}

// A damaged loop in the mutation runner raised a quarter of a million errors in one run: a counting
// capture holds a bounded number of texts however many come, and still counts every one.
TEST(VMError, ACountingCaptureKeepsTheFirstTextsAndCountsEveryOne)
{
    constexpr int kRaised = 10000;
    ScriptErrorCapture errors(ScriptErrorCapture::kCount);
    for (int k = 0; k < kRaised; ++k) {
        VM_Error("pass %d", k);
        VM_Warning("warned %d", k);
    }
    EXPECT_EQ(errors.ErrorCount(), static_cast<size_t>(kRaised));
    EXPECT_EQ(errors.WarningCount(), static_cast<size_t>(kRaised));
    ASSERT_EQ(errors.Errors().size(), ScriptErrorCapture::kCountedTextsKept);
    ASSERT_EQ(errors.Warnings().size(), ScriptErrorCapture::kCountedTextsKept);
    EXPECT_EQ(errors.Errors().front(), "pass 0");
    // Numbering starts at 0, so the last kept text carries the number kept minus one; later texts
    // only raise the count.
    EXPECT_EQ(errors.Warnings().back(), "warned " + std::to_string(ScriptErrorCapture::kCountedTextsKept - 1));
    // Clearing must reset the count and also make room for texts again, or the next error would be
    // counted but not stored.
    errors.Clear();
    VM_Error("after the clear");
    EXPECT_EQ(errors.ErrorCount(), 1u);
    EXPECT_EQ(errors.LastError(), "after the clear");
}

TEST(VMError, AThrowingHandlerUnwindsTheCaller)
{
    ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
    EXPECT_THROW(VM_Error("stop"), ScriptErrorThrown);
}

TEST(VMError, InstallingReturnsThePreviousHandler)
{
    auto first = [](VMMessageKind, const char*) {};
    VMMessageHandler previous = VM_SetErrorHandler(first);
    // One call does both jobs: it puts the previous handler back and returns the one being
    // replaced, which must be first.
    EXPECT_EQ(VM_SetErrorHandler(previous), static_cast<VMMessageHandler>(first));
}

TEST(VMError, AScopedHandlerIsPutBackWhenTheScopeIsLeftByAThrow)
{
    auto outer = [](VMMessageKind, const char*) {};
    auto inner = [](VMMessageKind, const char* text) { throw std::runtime_error(text); };
    ScopedHook<VMMessageHandler> outerScope(&VM_SetErrorHandler, outer);
    // The braces give innerScope a lifetime that ends while the exception unwinds, before the
    // handler is read again below.
    EXPECT_THROW(
        {
            ScopedHook<VMMessageHandler> innerScope(&VM_SetErrorHandler, inner);
            EXPECT_EQ(VM_GetErrorHandler(), static_cast<VMMessageHandler>(inner));
            VM_Error("unwinds");
        },
        std::runtime_error);
    EXPECT_EQ(VM_GetErrorHandler(), static_cast<VMMessageHandler>(outer));
}

TEST_CHILD(DefaultErrorOutput)
{
    // A null handler selects the default output.
    VM_SetErrorHandler(nullptr);
    // No script world runs in this child: the error is framed, logged and returns.
    VM_Error("bad %d", 42);
    VM_Warning("odd");
    return 0;
}

TEST(VMError, WithoutAHookTheReportFramesAndLogsTheError)
{
    ChildResult result = TestChild_Run("DefaultErrorOutput");
    // Expected texts use '\n' alone, so carriage returns are removed in place first.
    std::erase(result.output, '\r');
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.output.find("ERROR!!! :: ERROR in action number 1\nof Create Event for object <undefined>:\nbad 42"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Warning! - <unknown>(0) : odd"), std::string::npos) << result.output;
}

}  // namespace
