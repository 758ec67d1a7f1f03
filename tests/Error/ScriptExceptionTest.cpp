// Script exceptions through both loops: throws caught in outer scripts and frames, built-in errors and native exceptions, finally blocks and rethrows.
#include "Error/ErrorTestSupport.h"

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/VM/ExceptionBuiltins.h"
#include "Files/Code/VM/ExceptionStruct.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrameSnapshot.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Harness/ScriptErrorCapture.h"

#include <string>

namespace {

const Loop kLoops[] = {Loop::Threaded, Loop::Decode};

// The catch block of these programs: the exception value goes into local 100001, the try record is
// popped, the catch is finished and the value is the result.
const std::string kCatchReturnsException = "caught:\npop.v.v local 100001\n" + Call("@@try_unhook@@", 0) +
                                           "popz.v\n" + Call("@@finish_catch@@", 0) +
                                           "popz.v\npush.l.v local 100001\nret.v\n";

// try { body } catch (e) { return e } with a normal end returning -1.
std::string TryCatch(const std::string& body)
{
    return TryHook("caught", "") + body + Call("@@try_unhook@@", 0) + "popz.v\n" + PushInt(-1) + "ret.v\n" +
           kCatchReturnsException;
}

class ScriptExceptionTest : public ErrorsTest {};

TEST_F(ScriptExceptionTest, AThrownNumberReachesTheCatchBlockOnTopOfTheStack)
{
    CCode* code = Code(TryCatch(PushInt(42) + Call("@@throw@@", 1) + "popz.v\n" + PushInt(7) + "ret.v\n"));
    for (Loop loop : kLoops) {
        RValue result = Run(code, loop);
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << LoopName(loop);
        EXPECT_DOUBLE_EQ(result.real, 42) << LoopName(loop);
        EXPECT_FALSE(g_VMUnwind.inThrow) << LoopName(loop);
        EXPECT_FALSE(g_VMUnwind.unwinding) << LoopName(loop);
        EXPECT_EQ(g_VMCurrentFrame, nullptr) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, AThrowInACalledScriptClosesTheCallAndTheCallerCatches)
{
    // The callee calls a second script, which throws: both calls close inside the caller's frame.
    Script(0, PushInt(5) + Call("@@throw@@", 1) + "popz.v\n" + PushInt(7) + "ret.v\n");
    Script(1, PushInt(1) + Call("100000", 0) + "ret.v\n");
    CCode* code = Code(TryCatch(Call("100001", 0) + "popz.v\n"));
    for (Loop loop : kLoops) {
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 5) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, TheCatchBlockRunsWithTheArgumentsOfTheTryBlock)
{
    // The callee takes one argument and the caller two: after the catch the caller's are current.
    Script(0, PushInt(3) + Call("@@throw@@", 1) + "ret.v\n");
    CCode* code = Code(TryHook("caught", "") + PushInt(9) + Call("100000", 1) + "popz.v\nret.v\ncaught:\npopz.v\n" +
                       Call("@@try_unhook@@", 0) + "popz.v\n" + Call("@@finish_catch@@", 0) + "popz.v\n" +
                       Call("err_argument_count", 0) + "ret.v\n");
    const RValue arguments[2] = {RValue_MakeReal(1), RValue_MakeReal(2)};
    for (Loop loop : kLoops) {
        Debug_SetConnected(loop == Loop::Decode);
        RValue result = RValue_MakeUndefined();
        VM_Execute(code, nullptr, nullptr, &result, nullptr, 2, arguments);
        Debug_SetConnected(false);
        EXPECT_DOUBLE_EQ(result.real, 2) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, ARunTimeErrorInABuiltinIsCaughtAsTheExceptionStruct)
{
    CCode* code = Code(TryCatch(Call("err_raise", 0) + "popz.v\n"), "obj_code");
    for (Loop loop : kLoops) {
        SCOPED_TRACE(LoopName(loop));
        RValue result = Run(code, loop);
        ASSERT_TRUE(ExceptionStruct_Is(&result));
        EXPECT_STREQ(result.obj->className, "KVTDLException");
        EXPECT_EQ(result.obj->prototype, ExceptionStruct_GetPrototype());
        EXPECT_EQ(MemberText(result, "message"), "boom");
        EXPECT_EQ(MemberText(result, "longMessage"),
                  "ERROR in action number 1\nof Create Event for object <undefined>:\nboom\n"
                  " at obj_code (line -1) - <unknown source line>\n");
        EXPECT_EQ(MemberText(result, "script"), "obj_code");
        EXPECT_EQ(MemberNumber(result, "line"), -1);
        const RValue* lines = Member(result, "stacktrace");
        ASSERT_NE(lines, nullptr);
        ASSERT_EQ(lines->Kind(), KIND_ARRAY);
        ASSERT_EQ(RefArray_Length(lines->arr), 1);
        EXPECT_STREQ(RValue_StringText(RefArray_ElementAt(lines->arr, 0)), "err_raise");
        RValue_Free(&result);
    }
}

TEST_F(ScriptExceptionTest, ANativeExceptionFromABuiltinIsCaughtWithItsValue)
{
    CCode* code = Code(TryCatch(PushInt(11) + Call("err_native_throw", 1) + "popz.v\n"));
    for (Loop loop : kLoops) {
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 11) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, AThrowInANestedEntryIsCaughtByTheOuterFrame)
{
    g_enterCode = Code(PushInt(8) + Call("@@throw@@", 1) + "popz.v\n" + Call("err_count", 0) + "ret.v\n", "inner");
    // The native exception of a run-time error takes the same way out.
    CCode* raising = Code(Call("err_raise", 0) + Call("err_count", 0) + "ret.v\n", "inner_raise");
    CCode* code = Code(TryCatch(Call("err_enter", 0) + "popz.v\n"));
    for (Loop loop : kLoops) {
        SCOPED_TRACE(LoopName(loop));
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 8);
        EXPECT_EQ(g_countCalls, 0) << "the inner code stops at the throw";
        CCode* thrower = g_enterCode;
        g_enterCode = raising;
        RValue raised = Run(code, loop);
        EXPECT_EQ(MemberText(raised, "message"), "boom");
        EXPECT_EQ(g_countCalls, 0);
        RValue_Free(&raised);
        g_enterCode = thrower;
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
    }
}

TEST_F(ScriptExceptionTest, WithoutATryBlockTheExceptionLeavesTheEntryAsANativeException)
{
    CCode* code = Code(Call("err_raise", 0) + "ret.v\n");
    CCode* number = Code(PushInt(5) + Call("@@throw@@", 1) + "ret.v\n");
    for (Loop loop : kLoops) {
        SCOPED_TRACE(LoopName(loop));
        try {
            Run(code, loop);
            ADD_FAILURE() << "no exception";
        } catch (const KVTDLException& exception) {
            EXPECT_EQ(MemberText(exception.Value(), "message"), "boom");
        }
        // A thrown value that is no exception struct becomes the run-time error naming it.
        try {
            Run(number, loop);
            ADD_FAILURE() << "no exception";
        } catch (const KVTDLException& exception) {
            EXPECT_EQ(MemberText(exception.Value(), "message"), "Unable to find a handler for exception 5\n");
        }
        // With a debugger connected (the decode loop here) the failed frame stays current as a
        // snapshot; without one the frame chain is back to none.
        if (loop == Loop::Decode) {
            EXPECT_TRUE(VM_IsFrameSnapshot(g_VMCurrentFrame));
            VM_DropFrameSnapshot();
        }
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
        EXPECT_FALSE(g_VMUnwind.unwinding);
    }
}

// try { err_count(); <body> } finally { err_count() } inside an outer try/catch; the finally block
// is reached with the exception value (or, on the normal path, a stand-in) on top.
std::string TryFinallyInsideCatch(const std::string& body)
{
    return TryHook("outer", "") + TryHook("", "finally") + Call("err_count", 0) + "popz.v\n" + body + PushInt(0) +
           "b finally\n"
           "finally:\npopz.v\n" +
           Call("@@try_unhook@@", 0) + "popz.v\n" + Call("err_count", 0) + "popz.v\n" +
           Call("@@finish_finally@@", 0) + "popz.v\n" + Call("@@try_unhook@@", 0) + "popz.v\n" + PushInt(-1) +
           "ret.v\n"
           "outer:\npop.v.v local 100001\n" +
           Call("@@try_unhook@@", 0) + "popz.v\n" + Call("@@finish_catch@@", 0) +
           "popz.v\npush.l.v local 100001\nret.v\n";
}

TEST_F(ScriptExceptionTest, FinallyRunsOnTheNormalPathAndTheCodeGoesOn)
{
    CCode* code = Code(TryFinallyInsideCatch(""));
    for (Loop loop : kLoops) {
        g_countCalls = 0;
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, -1) << LoopName(loop);
        EXPECT_EQ(g_countCalls, 2) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, FinallyRunsOnAThrowAndTheExceptionGoesOnToTheOuterCatch)
{
    CCode* code = Code(TryFinallyInsideCatch(PushInt(6) + Call("@@throw@@", 1) + "popz.v\n"));
    for (Loop loop : kLoops) {
        g_countCalls = 0;
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 6) << LoopName(loop);
        EXPECT_EQ(g_countCalls, 2) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, AnErrorInsideAFinallyBlockReplacesTheException)
{
    // A run-time error raised while the finally block runs is caught by the outer catch in its place.
    const std::string program = TryHook("outer", "") + TryHook("", "finally") + PushInt(6) +
                                Call("@@throw@@", 1) + "popz.v\n" + PushInt(0) +
                                "finally:\npopz.v\n" + Call("@@try_unhook@@", 0) + "popz.v\n" +
                                Call("err_raise", 0) + "popz.v\n" + Call("@@finish_finally@@", 0) +
                                "popz.v\n" + PushInt(-1) + "ret.v\n" + "outer:\npop.v.v local 100001\n" +
                                Call("@@try_unhook@@", 0) + "popz.v\n" + Call("@@finish_catch@@", 0) +
                                "popz.v\npush.l.v local 100001\nret.v\n";
    CCode* code = Code(program);
    for (Loop loop : kLoops) {
        RValue result = Run(code, loop);
        EXPECT_EQ(MemberText(result, "message"), "boom") << LoopName(loop);
        RValue_Free(&result);
    }
}

TEST_F(ScriptExceptionTest, AFinallyWithNothingOutsideRethrowsToTheEntry)
{
    const std::string program = TryHook("", "finally") + PushInt(6) + Call("@@throw@@", 1) + "popz.v\n" +
                                PushInt(0) + "finally:\npopz.v\n" + Call("@@try_unhook@@", 0) + "popz.v\n" +
                                Call("err_count", 0) + "popz.v\n" + Call("@@finish_finally@@", 0) + "ret.v\n";
    CCode* code = Code(program);
    for (Loop loop : kLoops) {
        g_countCalls = 0;
        EXPECT_THROW(Run(code, loop), KVTDLException) << LoopName(loop);
        EXPECT_EQ(g_countCalls, 1) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, ACatchAndAFinallyBothRunOnAThrow)
{
    const std::string program = TryHook("caught", "finally") + PushInt(4) + Call("@@throw@@", 1) + "popz.v\n" +
                                "caught:\npop.v.v local 100001\n" + Call("@@finish_catch@@", 0) + "popz.v\n" +
                                Call("err_count", 0) + "popz.v\n" + PushInt(0) + "finally:\npopz.v\n" +
                                Call("@@try_unhook@@", 0) + "popz.v\n" + Call("err_count", 0) + "popz.v\n" +
                                Call("@@finish_finally@@", 0) + "popz.v\npush.l.v local 100001\nret.v\n";
    CCode* code = Code(program);
    for (Loop loop : kLoops) {
        g_countCalls = 0;
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 4) << LoopName(loop);
        EXPECT_EQ(g_countCalls, 2) << LoopName(loop);
    }
}

TEST_F(ScriptExceptionTest, AReferenceErrorIsCaughtAsAnErrorStruct)
{
    // An unset call target raises the reference error "Invalid callv target".
    CCode* code = Code(TryCatch(PushInt(0) + Call("err_unset", 0) + "call.v 0\npopz.v\n"));
    for (Loop loop : kLoops) {
        SCOPED_TRACE(LoopName(loop));
        RValue result = Run(code, loop);
        ASSERT_EQ(result.Kind(), KIND_OBJECT);
        EXPECT_STREQ(result.obj->className, "Error");
        EXPECT_EQ(result.obj->prototype, nullptr);
        EXPECT_EQ(MemberText(result, "name"), "ReferenceError");
        EXPECT_EQ(MemberText(result, "message"), "Invalid callv target");
        EXPECT_EQ(MemberText(result, "callstack"), "");
        const RValue* constructor = result.obj->FindVar(0);
        ASSERT_NE(constructor, nullptr);
        ASSERT_EQ(constructor->Kind(), KIND_OBJECT);
        const RValue* back = constructor->obj->FindVarByName("constructor");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->obj, result.obj);
        RValue_Free(&result);
    }
}

TEST_F(ScriptExceptionTest, FailTextIsNeverAFormat)
{
    CCode* code = Code(TryCatch(PushInt(1) + Call("err_text", 1) + Call("$FAIL", 1) + "popz.v\n"));
    for (Loop loop : kLoops) {
        RValue result = Run(code, loop);
        EXPECT_EQ(MemberText(result, "message"), "%s%n%d") << LoopName(loop);
        RValue_Free(&result);
    }
}

// A catch block resumes on the stack below the hook's arguments, as the code's check followed it
// there from the hook: a with record below the try stays where it was.
TEST_F(ScriptExceptionTest, ATryInsideAWithBlockCatches)
{
    CCode* code = Code("push.i.i -1\npushenv out\nbody:\n" + TryHook("caught", "") + PushInt(5) + Call("@@throw@@", 1) +
                       "popz.v\n" + Call("@@try_unhook@@", 0) + "popz.v\nout:\npopenv body\n" + PushInt(-1) + "ret.v\n" +
                       "caught:\npop.v.v local 100001\n" + Call("@@try_unhook@@", 0) + "popz.v\n" +
                       Call("@@finish_catch@@", 0) + "popz.v\n.word 0xBBF00000\npush.l.v local 100001\nret.v\n");
    for (Loop loop : kLoops) {
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 5) << LoopName(loop);
    }
}

// Handler offsets that were not pushed as constants name blocks the code's check cannot know: the
// hook refuses the try. A with record taken off the stack below a try's resume position leaves
// its handler no stack to resume on: the catch is refused where it would resume.
TEST_F(ScriptExceptionTest, ATryTheCodesCheckCannotFollowIsRefused)
{
    const std::string computed = "push.i -1\nconv.i.v\npush.i {caught}\nconv.i.v\nconv.v.d\nconv.d.v\n" +
                                 Call("@@try_hook@@", 2) + "popz.v\n" + PushInt(6) + Call("@@throw@@", 1) + "popz.v\n" +
                                 PushInt(-1) + "ret.v\n" + kCatchReturnsException;
    // The with record under the try goes (popenv's leave form) before the throw.
    const std::string leftWith = "push.i.i -1\npushenv out\nbody:\n" + TryHook("caught", "") + ".word 0xBBF00000\n" +
                                 PushInt(7) + Call("@@throw@@", 1) + "popz.v\nout:\npopenv body\n" + PushInt(-1) +
                                 "ret.v\ncaught:\npopz.v\npopenv out\n" + PushInt(-2) + "ret.v\n";
    const struct {
        std::string program;
        const char* report;
    } cases[] = {
        {computed, "that the code's check did not follow there"},
        {leftWith, "would resume on a stack the code's check did not see there"},
    };
    for (const auto& c : cases) {
        CCode* code = Code(c.program);
        for (Loop loop : kLoops) {
            ScriptErrorCapture capture;
            RValue result = Run(code, loop);
            ASSERT_FALSE(capture.Errors().empty()) << c.report << " " << LoopName(loop);
            EXPECT_NE(capture.Errors()[0].find(c.report), std::string::npos) << capture.Errors()[0];
            RValue_Free(&result);
            g_VMUnwind.inThrow = false;
        }
    }
}

TEST_F(ScriptExceptionTest, ATryHookOutsideByteCodeDoesNothing)
{
    // Called with arguments that lie on no value stack (as native code would), the hook adds nothing.
    RValue arguments[2] = {RValue_MakeReal(8), RValue_MakeReal(-1)};
    RValue result = RValue_MakeUndefined();
    F_TryHook(result, nullptr, nullptr, 2, arguments);
    EXPECT_FALSE(VM_HasActiveTry());
}

}  // namespace
