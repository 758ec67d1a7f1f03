// Hostile byte code: instructions that pop past their call's part of the stack, branches far past the end, cut code.
#include "VM/VMTestSupport.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Harness/Assembler.h"
#include "Harness/ScriptErrorCapture.h"

#include <memory>
#include <string>

namespace {

class MalformedCodeTest : public InterpreterTest {
protected:
    // Runs the code in both loops; each run must end in exactly one report holding the text and
    // leave the result as it was.
    void ExpectReported(CCode* code, const char* text, const char* label)
    {
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            ScriptErrorCapture capture;
            RValue result = Run(code, loop);
            EXPECT_DOUBLE_EQ(result.real, kResultMarker) << label << " " << LoopName(loop);
            ASSERT_EQ(capture.Errors().size(), 1u) << label << " " << LoopName(loop);
            EXPECT_NE(capture.LastError().find(text), std::string::npos) << label << ": " << capture.LastError();
        }
    }
};

struct UnderflowCase {
    const char* name;
    const char* program;
};

// Each program pops more than it pushed. On an empty stack the bytes below are the entry's call
// record: popz.s would release it as a string record, popenv would make a word of it the self.
const UnderflowCase kUnderflows[] = {
    {"popz.s on an empty stack", "popz.s"},
    {"popz.v on an empty stack", "popz.v"},
    {"popz.i on an empty stack", "popz.i"},
    {"add with one operand", "push.i.i 1\nconv.i.v\nadd.v.v"},
    {"set with one operand", "push.i.i 1\nset.i.v lt"},
    {"conv on an empty stack", "conv.v.i"},
    {"bf without a condition", "bf 1"},
    {"call with more arguments than pushed", "push.i.i 1\nconv.i.v\ncall.i vm_test_value 3"},
    {"call.v with no callable", "call.v 0"},
    {"popenv without pushenv", "popenv 0"},
    {"popenv over one pushed value", "push.i.i 1\nconv.i.v\npopenv 0"},
    {"ret.v on an empty stack", "ret.v"},
    {"chkindex on an empty stack", "chkindex"},
    {"popaf with one value", "push.i.i 1\nconv.i.v\npopaf"},
};

TEST_F(MalformedCodeTest, InstructionsThatPopBelowTheirCallAreReportedInBothLoops)
{
    for (const UnderflowCase& c : kUnderflows) {
        ExpectReported(Code(c.program), "from a stack that holds", c.name);
    }
}

// A target popped from the stack is known only when the instruction runs: -9 wants a value below it.
TEST_F(MalformedCodeTest, PushenvOfAPoppedTargetWithNoValueIsReported)
{
    ExpectReported(Code("push.i.i -9\npushenv 1"), "takes 20 bytes from a stack that holds 4", "pushenv");
}

// A called script's code cannot reach the caller's values: its call record lies between them.
TEST_F(MalformedCodeTest, CalledScriptCannotPopItsCallersValues)
{
    Script(0, "popz.v\npopz.v\nret.v");
    CCode* code = Code("push.i.i 5\nconv.i.v\npush.i.i 6\nconv.i.v\ncall.i 100000 0\nret.v");
    ExpectReported(code, "from a stack that holds 0", "callee popping");
}

TEST_F(MalformedCodeTest, WellFormedCodeNearTheBottomOfItsStackRuns)
{
    CCode* code = Code("push.i.i 2\nconv.i.v\npush.i.i 3\nconv.i.v\nadd.v.v\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        RValue result = Run(code, loop);
        EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
        EXPECT_DOUBLE_EQ(result.real, 5) << LoopName(loop);
    }
}

TEST_F(MalformedCodeTest, BranchFarPastTheEndIsReported)
{
    ExpectReported(Code("b 100000\nret.v"), "jump to offset 400000", "forward branch past the end");
    // A branch to the end itself is the ordinary end of the code.
    CCode* toEnd = Code("push.i.i 1\nconv.i.v\nb 1");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        RValue result = Run(toEnd, loop);
        EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
        EXPECT_DOUBLE_EQ(result.real, 1) << LoopName(loop);
    }
}

TEST_F(MalformedCodeTest, BranchPastTheEndInsideACalledScriptIsReported)
{
    Script(0, "b 50000");
    ExpectReported(Code("call.i 100000 0\nret.v"), "jump to offset 200000", "callee branch");
}

// A call word of type i without bit 30 has no operand word: it is call.v's opcode (or that opcode
// with bit 29) and names no function, so it is a type error. The word after it is the next
// instruction, never an id: the threaded loop once called the built-in or script it named with the
// word's argument count, reading and overwriting that many slots past the stack.
TEST_F(MalformedCodeTest, CallByIndexWithoutItsOperandWordIsATypeErrorInBothLoops)
{
    int32_t raises = -1;
    ASSERT_TRUE(Function_Find("vm_test_error", &raises));
    Script(0, "call.i vm_test_error 0\nret.v");
    const struct {
        const char* name;
        uint32_t call;
        uint32_t next;
    } cases[] = {
        {"0x99 before a built-in's id", 0x99020001u, static_cast<uint32_t>(raises)},
        {"0x99 before a script's id", 0x99020000u, 100000u},
        {"0xB9 with 65527 arguments", 0xB902FFF7u, 0x000084FEu},
    };
    for (const auto& c : cases) {
        const std::string program =
            "push.i.i 1\nconv.i.v\n.word " + std::to_string(c.call) + "\n.word " + std::to_string(c.next) + "\nret.v";
        ExpectReported(Code(program), "DoCall :: Execution Engine type error", c.name);
    }
}

// Code whose size is no multiple of 4 ends in part of a word: reaching it is reported, and the
// threaded form holds it as an instruction of its own.
TEST_F(MalformedCodeTest, CodeCutInsideItsLastWordIsReported)
{
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble("push.i.i 1\npopz.i\npush.i.i 2\nconv.i.v\nret.v"));
    CCode* whole = Code("push.i.i 1\npopz.i\npush.i.i 2\nconv.i.v\nret.v");
    whole->buffer->size = 4 * 4 + 2;  // the ret is cut in half
    ExpectReported(whole, "runs past the end", "cut last word");

    std::vector<uint32_t> words = assembler.Words();
    VMBuffer buffer(words.data(), 4 * 2 + 2, 0, 0, false);
    buffer.BuildThreadedCode();
    ASSERT_NE(buffer.threaded, nullptr);
    EXPECT_EQ(buffer.threaded->count, 3);
    EXPECT_EQ(buffer.offsetMap[2], 2);
}

}  // namespace
