// Running debugger programs: fix-ups of variables, functions and watch strings, and programs that cannot run or raise.
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMQuietErrors.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Debug/DebugEvaluate.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Harness/DebugProgram.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void ReturnSeven(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 7);
}

// Raises a script error through VM_Error. Inside an evaluated program it must surface only as the
// pending error flag: the case that calls it expects "error" and an empty error capture.
void Fail(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VM_Error("%s", "failed inside the program");
}

// A native exception out of a built-in, as an exception struct that nothing catches gives.
void Throw(RValue&, CInstance*, CInstance*, int, RValue*)
{
    throw KVTDLException(RValue_MakeReal(3));
}

// Gives each test a fresh global object in which dbg_answer is 42. The pending error flag is
// cleared before and after, since it is shared state and would otherwise carry over into the next
// test.
class DebugEvaluateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before each test but a static local is initialized once, so the built-ins are
        // added a single time. The comma operator makes the three calls in order and yields the
        // final true.
        static const bool registered =
            (Function_Add("dbg_test_seven", &ReturnSeven, 0), Function_Add("dbg_test_fail", &Fail, 0),
             Function_Add("dbg_test_throw", &Throw, 0), true);
        (void)registered;
        VM_Init();
        Code_Variable_Init(0, 0);
        m_answerId = Code_Variable_FindOrAdd(nullptr, "dbg_answer");
        g_pGlobalObject = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
        // The root keeps the collector from reclaiming the object while programs run.
        GC_AddRoot(g_pGlobalObject);
        g_pGlobalObject->AddRealById(m_answerId, 42);
        Code_SetPendingError(false);
    }

    void TearDown() override
    {
        // The root must go before the object is freed, or the collector would be left with a root
        // to freed memory.
        GC_RemoveRoot(g_pGlobalObject);
        GC_FreeObject(g_pGlobalObject, false);
        g_pGlobalObject = nullptr;
        Code_SetPendingError(false);
    }

    // Runs the program; the result's description, or "error" when the error flag came up.
    static std::string Evaluate(std::vector<uint8_t> bytes)
    {
        Buffer_Standard buffer(bytes.data(), static_cast<int>(bytes.size()), buffer_fast, 1, false);
        // Several cases run within one test, so an error from the previous case must not be read
        // as this one's.
        Code_SetPendingError(false);
        // A result left unwritten would read "number -1", which no case expects.
        RValue result = RValue_MakeReal(-1);
        EXPECT_EQ(Debug_EvaluateBuffer(&result, &buffer), &result);
        std::string described;
        // The flag is checked before the kind, so a failed program counts as "error" whatever it
        // left in the result.
        if (Code_HasPendingError()) {
            described = "error";
        } else if (result.Kind() == KIND_NUMBER) {
            // The cast drops the fraction: 42.0 gives "number 42", where std::to_string on the
            // double would give "42.000000".
            described = "number " + std::to_string(static_cast<int64_t>(result.real));
        } else if (result.Kind() == KIND_STRING) {
            described = std::string("string ") + (RValue_StringText(&result) != nullptr ? RValue_StringText(&result) : "");
        } else {
            described = "kind " + std::to_string(result.Kind());
        }
        // The description is already a separate std::string, so the value can be released here.
        RValue_Free(&result);
        return described;
    }

    int32_t m_answerId = -1;
};

}  // namespace

TEST_F(DebugEvaluateTest, FixUpsNameVariablesFunctionsAndWatchStrings)
{
    // Fix-ups give byte offsets into the code. A variable's names the instruction (0), a
    // function's the operand word after it (4). The watch string's also names the operand: the
    // word at 4 holds index 1, which picks "one" from the list.
    const struct {
        const char* name;
        DebugProgram program;
        const char* result;
    } cases[] = {
        {"constant", DebugProgram().Code("push.i.i 5\nconv.i.v"), "number 5"},
        {"a global named by the program", DebugProgram().Code("push.v global 0").Variable("dbg_answer", {{0, 0}}),
         "number 42"},
        {"a built-in named by the program", DebugProgram().Code("call.i 0 0").Function("dbg_test_seven", {4}),
         "number 7"},
        {"a watch string", DebugProgram().Code(".word 0\n.word 1\nconv.s.v").Strings({"zero", "one"}).DebugStringPushes({4}),
         "string one"},
        {"no value left", DebugProgram().Code("push.i.i 5\npopz.i"), "kind 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Evaluate(c.program.Bytes()), c.result);
    }
}

TEST_F(DebugEvaluateTest, ProgramsThatCannotRunOnlyRaiseTheErrorFlag)
{
    // The program's last 8 bytes are two words. Cutting them and appending one leaves the huge
    // count as the final word, with no string data behind it.
    std::vector<uint8_t> hugeStringCount = DebugProgram().Code("push.i.i 5\nconv.i.v").Bytes();
    hugeStringCount.resize(hugeStringCount.size() - 8);
    DebugProgram::AppendU32(&hugeStringCount, 0x7FFFFFFF);
    std::vector<uint8_t> codeOnly = DebugProgram().Code("push.i.i 5\nconv.i.v").Bytes();
    // Keeps the leading length word and 8 bytes after it.
    codeOnly.resize(4 + 8);
    const struct {
        const char* name;
        // The handwritten requests begin with the code length as a little-endian word: {16, 0, 0,
        // 0} promises 16 bytes but only 4 follow, and a length of 2 is no multiple of the 4-byte
        // word.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"code longer than the request", {16, 0, 0, 0, 1, 2, 3, 4}},
        {"code not in whole words", {2, 0, 0, 0, 1, 2, 0, 0, 0, 0}},
        {"the sections after the code missing", codeOnly},
        {"an unknown variable", DebugProgram().Code("push.v global 0").Variable("dbg_nowhere", {{0, 0}}).Bytes()},
        {"a variable fix-up past the code", DebugProgram().Code("push.v global 0").Variable("dbg_answer", {{0, 4}}).Bytes()},
        {"a misaligned variable fix-up", DebugProgram().Code("push.v global 0").Variable("dbg_answer", {{0, 2}}).Bytes()},
        {"an unknown function", DebugProgram().Code("call.i 0 0").Function("dbg_no_such", {4}).Bytes()},
        {"a function fix-up past the code", DebugProgram().Code("call.i 0 0").Function("dbg_test_seven", {8}).Bytes()},
        {"a push.ds fix-up before the code", DebugProgram().Code("push.i.i 1\nconv.i.v").DebugStringPushes({0}).Bytes()},
        {"a string count larger than the request", hugeStringCount},
        {"a run-time error inside", DebugProgram().Code("call.i 0 0").Function("dbg_test_fail", {4}).Bytes()},
    };
    // The capture covers all the cases, so a script error reported by any of them, rather than
    // only flagged, would show up in the final check.
    ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Evaluate(c.bytes), "error");
    }
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(DebugEvaluateTest, TheDebuggersRequestsWaitUntilTheProgramIsDone)
{
    *Debug_GetStepRequest() = DebugStepRequest{DEBUG_STEP_INTO, 3, "source", nullptr, 1};
    EXPECT_EQ(Evaluate(DebugProgram().Code("push.i.i 5\nconv.i.v").Bytes()), "number 5");
    // The step request set before the evaluation must come back unchanged, or the paused game
    // would lose its pending step.
    EXPECT_EQ(Debug_GetStepRequest()->kind, DEBUG_STEP_INTO);
    EXPECT_EQ(Debug_GetStepRequest()->line, 3);
    *Debug_GetStepRequest() = DebugStepRequest();
}

TEST_F(DebugEvaluateTest, AnExceptionLeavingTheProgramLeavesThePausedFrameCurrent)
{
    // The game is paused in a frame; the program's own failed frame must not take its place.
    CCode pausedCode(CODE_NO_INDEX, 0);
    pausedCode.name = "paused";
    VMFrame paused{};
    paused.self = g_pGlobalObject;
    paused.code = &pausedCode;
    // The global points at a local frame, so it is set back to null before the test returns.
    g_VMCurrentFrame = &paused;
    Debug_SetConnected(true);
    const std::string result = Evaluate(DebugProgram().Code("call.i 0 0").Function("dbg_test_throw", {4}).Bytes());
    Debug_SetConnected(false);
    EXPECT_EQ(result, "error");
    // Compares the pointer itself: the frame made for the program is gone once the exception has
    // left it.
    EXPECT_EQ(g_VMCurrentFrame, &paused);
    g_VMCurrentFrame = nullptr;
}

TEST(QuietErrors, ErrorsRaiseTheFlagAndWarningsStillPass)
{
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    Code_SetPendingError(false);
    {
        // Quiet scopes nest. While one is open, VM_Error sets the flag without reaching the
        // capture, and VM_Warning is still delivered.
        VMQuietErrorScope outer;
        {
            VMQuietErrorScope inner;
            VM_Error("%s", "kept quiet");
            VM_Warning("%s", "passed on");
        }
        VM_Warning("%s", "passed on too");
    }
    // The flag outlives both scopes, which is how a caller learns of the error afterwards.
    EXPECT_TRUE(Code_HasPendingError());
    EXPECT_TRUE(capture.Errors().empty());
    EXPECT_EQ(capture.Warnings(), (std::vector<std::string>{"passed on", "passed on too"}));
    // With both scopes closed, errors reach the capture again.
    VM_Error("%s", "reported again");
    EXPECT_EQ(capture.LastError(), "reported again");
    Code_SetPendingError(false);
}
