// Branches and the message drain, return and exit, and call.i of built-ins, scripts and extension functions.
#include "VM/CallTestSupport.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Support/Support_Time.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Extension/ExtensionCall.h"
#include "Files/Extension/ExtensionTable.h"
#include "Harness/ScriptErrorCapture.h"
#include "Win32/Win32Messages.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using ControlFlowTest = CallFixture;

struct BranchCase {
    const char* name;
    const char* text;
    double expected;
};

// Each program leaves 1 when the branch did what it should, 2 otherwise; bt and bf pop their bool
// either way (the 7 below the bool stays on top of it).
const BranchCase kBranchCases[] = {
    {"b jumps forward", "b skip\npush.i.i 2\nconv.i.v\nret.v\nskip:\npush.i.i 1\nconv.i.v\nret.v", 1},
    {"bt on 0 falls through", "push.i.i 7\npush.i.i 0\nbt taken\npush.i.i 1\nconv.i.v\nret.v\ntaken:\n"
                              "push.i.i 2\nconv.i.v\nret.v", 1},
    {"bt on 1 branches", "push.i.i 1\nbt taken\npush.i.i 2\nconv.i.v\nret.v\ntaken:\npush.i.i 1\nconv.i.v\nret.v", 1},
    {"bf on 2 falls through", "push.i.i 2\nbf taken\npush.i.i 1\nconv.i.v\nret.v\ntaken:\npush.i.i 2\nconv.i.v\nret.v", 1},
    {"bf on 0 branches", "push.i.i 0\nbf taken\npush.i.i 2\nconv.i.v\nret.v\ntaken:\npush.i.i 1\nconv.i.v\nret.v", 1},
    {"popped bools leave the value below", "push.i.i 7\npush.i.i 0\nbt x\nx:\npush.i.i 1\nbf y\ny:\nconv.i.v\nret.v", 7},
    {"b backward", "b start\nback:\npush.i.i 1\nconv.i.v\nret.v\nstart:\nb back", 1},
};

TEST_F(ControlFlowTest, BranchesDecideByTheirBoolAndPopIt)
{
    for (const BranchCase& c : kBranchCases) {
        CCode* code = Code(c.text);
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            RValue result = Run(code, loop);
            EXPECT_DOUBLE_EQ(result.real, c.expected) << c.name << " " << LoopName(loop);
        }
    }
}

TEST_F(ControlFlowTest, ABranchOfOffsetMinusOneGoesToTheWordBeforeIt)
{
    // b 2 at byte 8 reaches b -1 at byte 16, which goes back to the ret at byte 12.
    CCode* code = Code("push.i.i 4\nconv.i.v\nb 2\nret.v\nb -1\n");
    // b 2 at byte 12 reaches bt -1 at byte 20, which (taken on 1) goes back to the ret at byte 16.
    CCode* conditional = Code("push.i.i 5\nconv.i.v\npush.i.i 1\nb 2\nret.v\nbt -1\n");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        EXPECT_DOUBLE_EQ(Run(code, loop).real, 4) << LoopName(loop);
        EXPECT_DOUBLE_EQ(Run(conditional, loop).real, 5) << LoopName(loop);
    }
}

TEST_F(ControlFlowTest, AConditionalBranchOfOffsetZeroRepeatsItselfWhileItsConditionHolds)
{
    // bf 0 pops a zero and runs again, twice, then pops the 1 and falls through to the 7 below.
    CCode* code = Code("push.i.i 7\npush.i.i 1\npush.i.i 0\npush.i.i 0\nbf 0\nconv.i.v\nret.v\n");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        const uint64_t before = VM_GetBranchCount();
        EXPECT_DOUBLE_EQ(Run(code, loop).real, 7) << LoopName(loop);
        EXPECT_EQ(VM_GetBranchCount() - before, 3u) << LoopName(loop);
    }
}

// Stops an endless loop at the second message drain, noting where the running frame stands.
int g_boundPumps = 0;
std::vector<int32_t> g_offsetsAtPump;

void StopAtSecondPump()
{
    g_offsetsAtPump.push_back(g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->InstructionOffset() : -1);
    if (++g_boundPumps == 2) {
        throw KVTDLException(RValue_MakeReal(0));
    }
}

TEST_F(ControlFlowTest, ABranchOfOffsetZeroJumpsToItself)
{
    // b 0 at byte 8 loops on itself: the message drain bounds it.
    CCode* code = Code("push.i.i 1\npopz.i\nb 0\npush.i.i 2\nconv.i.v\nret.v\n");
    VMMessagePump previous = VM_SetMessagePump(&StopAtSecondPump);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        SCOPED_TRACE(LoopName(loop));
        g_boundPumps = 0;
        g_offsetsAtPump.clear();
        const uint64_t before = VM_GetBranchCount();
        EXPECT_THROW(Run(code, loop), KVTDLException);
        Debug_SetConnected(false);
        // Every branch between the two drains was the same one, at its own offset.
        EXPECT_GT(VM_GetBranchCount() - before, VM_MESSAGE_PUMP_INTERVAL);
        EXPECT_LE(VM_GetBranchCount() - before, 2 * VM_MESSAGE_PUMP_INTERVAL);
        EXPECT_EQ(g_offsetsAtPump, (std::vector<int32_t>{8, 8}));
    }
    VM_SetMessagePump(previous);
}

int g_pumps = 0;
uint64_t g_branchCountAtPump = 0;

void CountingPump()
{
    ++g_pumps;
    g_branchCountAtPump = VM_GetBranchCount();
}

std::string ManyBranches(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "b 1\n";  // to the next word
    }
    return text + "push.i.i 1\nconv.i.v\nret.v\n";
}

TEST_F(ControlFlowTest, EveryMultipleOf4096BranchesDrainsTheMessages)
{
    CCode* code = Code(ManyBranches(10000));
    VMMessagePump previous = VM_SetMessagePump(&CountingPump);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_pumps = 0;
        const uint64_t before = VM_GetBranchCount();
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 1);
        const uint64_t after = VM_GetBranchCount();
        EXPECT_EQ(after - before, 10000u) << LoopName(loop);
        // Two or three multiples of 4096 lie in any run of 10000 counts; exactly those pump.
        const int expected = static_cast<int>(after / VM_MESSAGE_PUMP_INTERVAL - before / VM_MESSAGE_PUMP_INTERVAL);
        EXPECT_EQ(g_pumps, expected) << LoopName(loop);
        EXPECT_EQ(g_branchCountAtPump % VM_MESSAGE_PUMP_INTERVAL, 0u);
    }
    VM_SetMessagePump(previous);
}

// A window that records the branch count at each message it receives.
std::vector<uint64_t> g_windowMessages;

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        g_windowMessages.push_back(VM_GetBranchCount());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeRecordingWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &RecordingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TandrelBranchPumpTest";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

// Longer than the default pump's drain interval.
constexpr DWORD kDrainMilliseconds = VM_MESSAGE_DRAIN_MICROSECONDS / 1000 + 2;

TEST_F(ControlFlowTest, ALongLoopLetsTheWindowProcedureRun)
{
    HWND window = MakeRecordingWindow();
    ASSERT_NE(window, nullptr);
    CCode* code = Code(ManyBranches(2 * static_cast<int>(VM_MESSAGE_PUMP_INTERVAL)));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_windowMessages.clear();
        // The last drain is longer ago than the drain interval: the first pump drains.
        Sleep(kDrainMilliseconds);
        ASSERT_TRUE(PostMessageW(window, WM_APP, 0, 0));
        const uint64_t before = VM_GetBranchCount();
        // The drain below happens inside this run: the interval since it is at most the time from here.
        const int64_t start = Time_GetMicroseconds();
        Run(code, loop);
        // Handled inside the loop, at the first multiple of the interval, not after it.
        ASSERT_EQ(g_windowMessages.size(), 1u) << LoopName(loop);
        EXPECT_GT(g_windowMessages[0], before);
        EXPECT_LT(g_windowMessages[0], VM_GetBranchCount() + 1);
        EXPECT_EQ(g_windowMessages[0] % VM_MESSAGE_PUMP_INTERVAL, 0u);
        // Right after a drain the pumps do not ask the window system again: a message posted now
        // waits for a later drain.
        ASSERT_TRUE(PostMessageW(window, WM_APP, 0, 0));
        Run(code, loop);
        // (Unless this loaded machine took a whole drain interval since that drain.)
        if (Time_GetMicroseconds() - start < VM_MESSAGE_DRAIN_MICROSECONDS) {
            EXPECT_EQ(g_windowMessages.size(), 1u) << LoopName(loop);
        }
        Win32_ProcessMessages();
        EXPECT_EQ(g_windowMessages.size(), 2u) << LoopName(loop);
    }
    DestroyWindow(window);
}

TEST_F(ControlFlowTest, TheMessageDrainDoesNothingOffTheMainThread)
{
    HWND window = MakeRecordingWindow();
    ASSERT_NE(window, nullptr);
    g_windowMessages.clear();
    ASSERT_TRUE(PostMessageW(window, WM_APP, 0, 0));
    // Another thread has its own (empty) queue and is not the main thread: it must not drain.
    std::thread([] { Win32_ProcessMessages(); }).join();
    EXPECT_TRUE(g_windowMessages.empty());
    Win32_ProcessMessages();
    EXPECT_EQ(g_windowMessages.size(), 1u);
    DestroyWindow(window);
}

struct ReturnCase {
    const char* name;
    const char* script;  // script 0, called with no arguments
    uint32_t kind;
    double number;  // for number and int32 results
};

const ReturnCase kReturnCases[] = {
    {"ret.v", "push.i.i 4\nconv.i.v\nret.v", KIND_NUMBER, 4},
    {"ret.e", "push.i.i 4\nret.e", KIND_UNDEFINED, 0},
    {"ret.i", "push.i.i 4\nret.i", KIND_INT32, 4},
    {"ret.d", "push.d 2.5\nret.d", KIND_NUMBER, 2.5},
    {"exit", "push.i.i 4\nconv.i.v\nexit.i", KIND_UNDEFINED, 0},
    {"end of code", "push.i.i 4\npopz.i", KIND_NUMBER, 0},
};

TEST_F(ControlFlowTest, ANestedCallsResultTakesThePlaceOfItsArguments)
{
    // The caller pushes a 9, calls script 0 with three arguments and adds the 9 back: the result must
    // sit exactly where the arguments were.
    for (const ReturnCase& c : kReturnCases) {
        Script(0, c.script);
        CCode* code = Code(R"(
            push.i.i 9
            conv.i.v
            push.i.i 3
            conv.i.v
            push.i.i 2
            conv.i.v
            push.i.i 1
            conv.i.v
            call.i 100000 3
            call.i vm_call_observe 2
            ret.v)");
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            g_observations.clear();
            Run(code, loop);
            ASSERT_EQ(g_observations.size(), 1u) << c.name;
            const CallObservation& seen = g_observations[0];
            ASSERT_EQ(seen.argumentCount, 2);
            EXPECT_EQ(seen.arguments[0].Kind(), c.kind) << c.name << " " << LoopName(loop);
            if (c.kind == KIND_NUMBER) {
                EXPECT_DOUBLE_EQ(seen.arguments[0].real, c.number) << c.name;
            } else if (c.kind == KIND_INT32) {
                EXPECT_EQ(seen.arguments[0].i32, static_cast<int32_t>(c.number)) << c.name;
            }
            EXPECT_DOUBLE_EQ(seen.arguments[1].real, 9) << c.name << " " << LoopName(loop);
            EXPECT_EQ(seen.nestedCalls, 0);
        }
    }
}

TEST_F(ControlFlowTest, RetAndExitAtTheEntryEndTheCode)
{
    struct Case {
        const char* text;
        uint32_t kind;
    };
    const Case cases[] = {
        {"push.i.i 3\nret.i\npush.i.i 5\nconv.i.v\nret.v", KIND_INT32},
        {"ret.e\npush.i.i 5\nconv.i.v\nret.v", KIND_UNDEFINED},
        {"exit.i\npush.i.i 5\nconv.i.v\nret.v", KIND_NUMBER},  // nothing pushed: the marker stays
    };
    for (const Case& c : cases) {
        CCode* code = Code(c.text);
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            RValue result = Run(code, loop);
            EXPECT_EQ(result.Kind(), c.kind) << c.text;
            if (c.kind == KIND_NUMBER) {
                EXPECT_DOUBLE_EQ(result.real, kResultMarker);
            }
        }
    }
}

TEST_F(ControlFlowTest, ABuiltInsResultReplacesItsReleasedArguments)
{
    RValue string = RValue_MakeUndefined();
    RValue_SetString(&string, "text");
    const int32_t k = AddValue(string);
    RValue_Free(&string);
    RefString* text = g_callValues[static_cast<size_t>(k)].str;
    const int32_t countBefore = text->refCount;
    CCode* code = Code(PushValue(k) + PushValue(k) + PushValue(k) + R"(
        call.i vm_call_observe 3
        call.i vm_call_observe 0
        call.i vm_call_observe 2
        ret.v)");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        Run(code, loop);
        ASSERT_EQ(g_observations.size(), 3u);
        EXPECT_EQ(g_observations[0].argumentCount, 3);
        // The 0-argument call pushed its undefined result below the first call's result.
        EXPECT_EQ(g_observations[2].argumentCount, 2);
        EXPECT_EQ(g_observations[2].arguments[0].Kind(), KIND_UNDEFINED);
        EXPECT_EQ(g_observations[2].arguments[1].Kind(), KIND_STRING);
        // Every stack copy was released: only the table's reference is left.
        EXPECT_EQ(text->refCount, countBefore) << LoopName(loop);
    }
}

TEST_F(ControlFlowTest, ABuiltInRunsUnderItsOwnStackTraceFrame)
{
    CCode* inner = Code("call.i vm_call_observe 0\nret.v", "inner");
    g_enterCode = inner;
    CCode* code = Code("call.i vm_call_observe 0\npopz.v\ncall.i vm_test_enter 0\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        Run(code, loop);
        ASSERT_EQ(g_observations.size(), 2u);
        EXPECT_EQ(g_observations[0].traceHead, "vm_call_observe");
        EXPECT_EQ(g_observations[0].traceLine, STACK_TRACE_NO_LINE);
        EXPECT_EQ(g_observations[0].traceCount, 1);
        // Inside vm_test_enter's nested entry: two built-in frames.
        EXPECT_EQ(g_observations[1].traceCount, 2);
        EXPECT_EQ(StackTrace_GetHead(), nullptr) << LoopName(loop);
    }
}

TEST_F(ControlFlowTest, AnErrorLeavingABuiltInPutsTheStackTraceBack)
{
    CCode* code = Code("call.i vm_test_error 0\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Run(code, loop), ScriptErrorThrown);
        EXPECT_EQ(StackTrace_GetHead(), nullptr) << LoopName(loop);
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
    }
}

TEST_F(ControlFlowTest, TheScriptFromArgumentCallTakesItsScriptFromTheFirstArgument)
{
    Script(3, "push.i.i 0\nconv.i.v\ncall.i vm_test_argument 1\nret.v", 0, 1);
    CCode* code = Code(R"(
        push.i.i 42
        conv.i.v
        push.i 100003
        conv.i.v
        call.i 499999 2
        ret.v)");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 42) << LoopName(loop);
    }
}

struct ExtensionSeen {
    int32_t index = -1;
    int32_t argumentCount = -1;
    KVObjectBase* self = nullptr;
};
ExtensionSeen g_extensionSeen;

void TestExtensionCaller(KVObjectBase* self, KVObjectBase*, int32_t index, int32_t argumentCount, RValue* arguments,
                         RValue* result)
{
    g_extensionSeen = {index, argumentCount, self};
    EXPECT_EQ(result->Kind(), KIND_UNDEFINED);
    RValue_SetReal(result, argumentCount > 0 ? arguments[0].real * 10 : -1);
}

TEST_F(ControlFlowTest, ExtensionFunctionsAreCalledFromIndexZero)
{
    Extension_ClearFunctions();
    Extension_AddFunction("ext_first");
    Extension_AddFunction("ext_second");
    Extension_SetCaller(&TestExtensionCaller);
    KVObjectBase* self = NewStruct();
    for (int32_t id : {500000, 500001}) {
        CCode* code = Code("push.i.i 7\nconv.i.v\ncall.i " + std::to_string(id) + " 1\nret.v");
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            g_extensionSeen = ExtensionSeen();
            RValue result = RunAs(code, loop, self, nullptr);
            EXPECT_DOUBLE_EQ(result.real, 70) << id;
            EXPECT_EQ(g_extensionSeen.index, id - 500000);
            EXPECT_EQ(g_extensionSeen.argumentCount, 1);
            EXPECT_EQ(g_extensionSeen.self, self);
        }
    }
    Extension_SetCaller(nullptr);
    Extension_ClearFunctions();
}

TEST_F(ControlFlowTest, ACallOfAnotherTypeIsAnExecutionFault)
{
    // call with first type d: no call form.
    const uint32_t word = VMInstr_Make(VMOP_CALLV, VMTYPE_DOUBLE, 0, 0);
    CCode* code = Code(".word " + std::to_string(word) + "\npush.i.i 1\nconv.i.v\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        RValue result = Run(code, loop);
        EXPECT_EQ(capture.LastError(), "DoCall :: Execution Engine type error");
        EXPECT_DOUBLE_EQ(result.real, kResultMarker) << LoopName(loop);
    }
}

}  // namespace
