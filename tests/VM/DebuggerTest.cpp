// The decode loop's debugger work: break requests, stepping by line and depth, and service passes.
#include "VM/VMTestSupport.h"

#include "Files/Code/VM/VMState.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Harness/Assembler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs short assembled programs in the decode loop and checks at which byte offsets it stops for
// the debugger. A test builds code with Code or Script, gives it a source and line table through
// SetLines, then arms a global request: g_VMBreakRequested, or the step request behind
// Debug_GetStepRequest, which a program can also arm itself by calling vm_test_step. Run then
// executes the code, and g_handlerCounts holds the number of stops and their offsets. Requests and
// tables have to be in place before the instruction that should stop.
class DebuggerTest : public InterpreterTest {
protected:
    // Gives the code a source text and a line table: each pair is (byte offset, line).
    void SetLines(CCode* code, const char* source, std::vector<int32_t> pairs)
    {
        // The fixture keeps the words, since VMBuffer is handed their address. A later push_back
        // may move the inner vectors, but a moved vector keeps its heap buffer, so earlier
        // addresses stay valid.
        m_tables.push_back(std::move(pairs));
        const std::vector<int32_t>& table = m_tables.back();
        code->source = source;
        // A line table's size is its word count x 4.
        code->lineTable = new VMBuffer(reinterpret_cast<const uint32_t*>(table.data()),
                                       static_cast<int32_t>(table.size() * 4), 0, 0, false);
    }

    // Assembles the text a second time just to look up the label, so tests need no hand-counted
    // offsets. EXPECT is used because ASSERT would need a function returning void.
    static int32_t OffsetOf(const char* text, const char* label)
    {
        Assembler assembler;
        EXPECT_TRUE(assembler.Assemble(text)) << assembler.Error();
        return assembler.LabelOffset(label);
    }

private:
    std::vector<std::vector<int32_t>> m_tables;
};

const char* const kTwoLines = R"(
        push.i.i 1
        conv.i.v
    second:
        push.i.i 2
        conv.i.v
        add.v.v
        ret.v)";

// The request is raised before the run, so the stop comes at offset 0. The result 1 + 2 = 3 shows
// the stopped instruction was not skipped, and the cleared flag keeps the other five from stopping
// too.
TEST_F(DebuggerTest, BreakRequestStopsTheNextInstructionOnceAndItStillRuns)
{
    CCode* code = Code(kTwoLines);
    g_VMBreakRequested = true;
    RValue result = Run(code, Loop::Decode);
    EXPECT_DOUBLE_EQ(result.real, 3);
    EXPECT_EQ(g_handlerCounts.breaks, 1);
    ASSERT_EQ(g_handlerCounts.breakOffsets.size(), 1u);
    EXPECT_EQ(g_handlerCounts.breakOffsets[0], 0);
    EXPECT_FALSE(g_VMBreakRequested);
}

TEST_F(DebuggerTest, WithoutADebuggerTheThreadedLoopDoesNoDebuggerWork)
{
    CCode* code = Code(kTwoLines);
    g_VMBreakRequested = true;
    RValue result = Run(code, Loop::Threaded);
    EXPECT_DOUBLE_EQ(result.real, 3);
    EXPECT_EQ(g_handlerCounts.breaks, 0);
    EXPECT_TRUE(g_VMBreakRequested);
    // The threaded loop leaves this global flag set, so the test has to lower it itself.
    g_VMBreakRequested = false;
}

TEST_F(DebuggerTest, StepIntoStopsAtTheFirstInstructionOfAnotherLine)
{
    CCode* code = Code(kTwoLines);
    SetLines(code, "main source", {0, 1, 8, 2});
    *Debug_GetStepRequest() = DebugStepRequest{DEBUG_STEP_INTO, 1, code->source, nullptr, 1};
    RValue result = Run(code, Loop::Decode);
    EXPECT_DOUBLE_EQ(result.real, 3);
    ASSERT_EQ(g_handlerCounts.breakOffsets.size(), 1u);
    EXPECT_EQ(g_handlerCounts.breakOffsets[0], OffsetOf(kTwoLines, "second"));
    EXPECT_EQ(Debug_GetStepRequest()->kind, DEBUG_STEP_NONE);
}

TEST_F(DebuggerTest, CodeWithoutSourceTextNeverStopsForAStep)
{
    CCode* code = Code(kTwoLines);
    SetLines(code, "", {0, 1, 8, 2});
    *Debug_GetStepRequest() = DebugStepRequest{DEBUG_STEP_INTO, 1, "elsewhere", nullptr, 1};
    Run(code, Loop::Decode);
    EXPECT_EQ(g_handlerCounts.breaks, 0);
    EXPECT_EQ(Debug_GetStepRequest()->kind, DEBUG_STEP_INTO);
}

// The caller steps (the step kind is pushed first) from its line 1 over a script call; line 2
// follows the call.
std::string CallerText(int32_t stepKind)
{
    return "push.i.i " + std::to_string(stepKind) + R"(
        conv.i.v
        call.i vm_test_step 1
        popz.v
        call.i 100000 0
        popz.v
    after:
        push.i.i 4
        conv.i.v
        ret.v)";
}

struct StepCase {
    const char* name;
    int32_t kind;
    // True expects the stop at the callee's offset 0, false at the caller's "after" label.
    bool stopsInCallee;
};

class StepOverCallTest : public DebuggerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepOverCallTest, StopsWhereTheStepKindSays)
{
    const StepCase& c = GetParam();
    CCode* callee = Script(0, "push.i.i 3\nconv.i.v\nret.v");
    SetLines(callee, "callee source", {0, 7, 4, 8});
    const std::string text = CallerText(c.kind);
    CCode* caller = Code(text);
    const int32_t after = OffsetOf(text.c_str(), "after");
    SetLines(caller, "caller source", {0, 1, after, 2});
    RValue result = Run(caller, Loop::Decode);
    EXPECT_DOUBLE_EQ(result.real, 4);
    ASSERT_EQ(g_handlerCounts.breakOffsets.size(), 1u);
    EXPECT_EQ(g_handlerCounts.breakOffsets[0], c.stopsInCallee ? 0 : after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StepOverCallTest,
                         ::testing::Values(StepCase{"into", DEBUG_STEP_INTO, true}, StepCase{"over", DEBUG_STEP_OVER, false}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// The callee arms the step itself, by passing 2 as the step kind to vm_test_step, so the request
// begins one call deeper than the place where it must stop.
TEST_F(DebuggerTest, StepOutRunsTheRestOfTheCalleeAndStopsInTheCaller)
{
    const char* const calleeText = R"(
        push.i.i 2
        conv.i.v
        call.i vm_test_step 1
        popz.v
        push.i.i 3
        conv.i.v
        ret.v)";
    CCode* callee = Script(0, calleeText);
    // Every instruction of the callee after the step is on a new line: only leaving it may stop.
    SetLines(callee, "callee source", {0, 7, 16, 8, 20, 9, 24, 10});
    const char* const callerText = R"(
        call.i 100000 0
        popz.v
    after:
        push.i.i 4
        conv.i.v
        ret.v)";
    CCode* caller = Code(callerText);
    SetLines(caller, "caller source", {0, 1, OffsetOf(callerText, "after"), 2});
    RValue result = Run(caller, Loop::Decode);
    EXPECT_DOUBLE_EQ(result.real, 4);
    ASSERT_EQ(g_handlerCounts.breakOffsets.size(), 1u);
    // The caller's first instruction after the call is its popz, still on the call's line.
    EXPECT_EQ(g_handlerCounts.breakOffsets[0], 8);
}

TEST_F(DebuggerTest, RunningCodeServesTheDebuggerWhenItAsksAndTimeHasPassed)
{
    // About 28000 instructions.
    CCode* code = Code(R"(
        push.i 2000
        conv.i.v
        pop.v.v local 100001
    loop:
        push.l.v local 100001
        push.i.i 1
        conv.i.v
        sub.v.v
        pop.v.v local 100001
        push.l.v local 100001
        push.i.i 0
        conv.i.v
        set.v.v gt
        bt loop
        push.l.v local 100001
        ret.v)", "test_loop", 1);
    // Far enough back that the time condition is met, and different from the time a service pass
    // would record.
    constexpr int64_t kLongAgo = -1000000000;
    for (bool wanted : {false, true}) {
        Debug_SetServiceWhileRunning(wanted);
        Debug_SetLastServiceTime(kLongAgo);
        g_VMDebugServiceCounter = 0;
        RValue result = Run(code, Loop::Decode);
        EXPECT_DOUBLE_EQ(result.real, 0);
        EXPECT_EQ(Debug_GetLastServiceTime() != kLongAgo, wanted);
        // The program runs 3 + 2000 x 10 + 2 = 20005 instructions, so a counter that only grew by
        // one for each would end above this bound.
        EXPECT_LE(g_VMDebugServiceCounter, 20000);
    }
}

}  // namespace
