// The threaded form: handler choice, the offset map, sharing through the cache and its release.
#include "VM/VMTestSupport.h"

#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VMBuffer.h"
#include "Harness/Assembler.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstring>
#include <memory>

namespace {

// Checks the translation of code words into the threaded form: one handler per instruction with a
// null after the last, and a map from word index to instruction index. The tests assemble words,
// wrap them in a buffer, call BuildThreadedCode and read the handlers, the map and the form that
// buffers over the same words share. The words must outlive their buffers, which only borrow them.
// The tests for malformed code run it through the fixture in both interpreter loops and expect the
// same report from each.
class ThreadedCodeTest : public InterpreterTest {
protected:
    // A buffer over the fixture's copy of the words (the buffers do not own them).
    std::unique_ptr<VMBuffer> Borrow(const std::vector<uint32_t>& words, int32_t size = -1)
    {
        // A negative size means the whole vector at 4 bytes a word; any other size, 0 included, is
        // taken as a byte count, so 8 covers the first two words.
        const int32_t bytes = size >= 0 ? size : static_cast<int32_t>(words.size() * 4);
        return std::make_unique<VMBuffer>(words.data(), bytes, 0, 0, false);
    }
};

TEST_F(ThreadedCodeTest, OffsetMapGivesInstructionIndicesAndMarksOperandWords)
{
    // Words: push.i 70000 (2), push.d 1.5 (3), push.i.i 1 (1), conv.i.v (1), an operand-flagged
    // instruction of type 8 (no operand bytes, 1), ret.v (1).
    std::vector<uint32_t> words = Asm_Words(R"(
        push.i 70000
        push.d 1.5
        push.i.i 1
        conv.i.v
        .word 0xC0080000
        ret.v)");
    ASSERT_EQ(words.size(), 9u);
    auto buffer = Borrow(words);
    buffer->BuildThreadedCode();
    ASSERT_NE(buffer->handlers, nullptr);
    // Nine words need ten entries. Words 1, 3 and 4 are operands and map to -1, and the last entry
    // maps the end of the code to 6, the instruction count, where the null handler stands.
    const int32_t expected[] = {0, -1, 1, -1, -1, 2, 3, 4, 5, 6};
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(buffer->offsetMap[k], expected[k]) << "word " << k;
    }
    EXPECT_EQ(buffer->threaded->count, 6);
    EXPECT_EQ(buffer->handlers[6], nullptr);
}

TEST_F(ThreadedCodeTest, DedicatedHandlersForCallsConversionsAndLocalStores)
{
    struct Case {
        const char* text;
        VMHandler expected;
    };
    // The dedicated pop depends on both the types and the scope: pop.v.i and the store to self
    // fall back to the general handler, while an index on the local does not matter.
    const Case cases[] = {
        {"call.i 5 0", &VM_CallBuiltin},
        {"call.i 100002 1", &VM_CallScriptById},
        {"call.i 499998 0", &VM_CallScriptById},
        // The script chosen by its first argument, and extension functions from 500000 on, take the
        // general call.
        {"call.i 499999 1", VM_GetHandler(VMH_CALL)},
        {"call.i 500000 0", VM_GetHandler(VMH_CALL)},
        {"call.i 500003 0", VM_GetHandler(VMH_CALL)},
        {"call.i -1 0", VM_GetHandler(VMH_CALL)},
        {"conv.i.v", &VM_WidenInt32},
        {"conv.d.v", VM_GetHandler(VMH_CONV)},
        {"pop.v.v local 100001", &VM_PopToLocal},
        {"pop.v.v local 100001 index", &VM_PopToLocal},
        {"pop.v.i local 100001", VM_GetHandler(VMH_POP)},
        {"pop.v.v self 100001", VM_GetHandler(VMH_POP)},
        {"popv.v.v -7", VM_GetHandler(VMH_POP)},
        {"add.i.i", VM_GetHandler(VMH_ADD)},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = Asm_Words(c.text);
        // Declared after the words, so each round releases its form before the vector goes. Forms
        // are looked up by the address of the words, which a later vector could reuse.
        auto buffer = Borrow(words);
        buffer->BuildThreadedCode();
        ASSERT_NE(buffer->handlers, nullptr) << c.text;
        EXPECT_EQ(buffer->handlers[0], c.expected) << c.text;
    }
}

TEST_F(ThreadedCodeTest, EmptyCodeHasOneHandlerSlotAndOneMapEntry)
{
    std::vector<uint32_t> none;
    auto buffer = Borrow(none, 0);
    buffer->BuildThreadedCode();
    ASSERT_NE(buffer->threaded, nullptr);
    EXPECT_EQ(buffer->threaded->count, 0);
    EXPECT_EQ(buffer->handlers[0], nullptr);
    EXPECT_EQ(buffer->offsetMap[0], 0);
}

TEST_F(ThreadedCodeTest, BuffersOverTheSameWordsShareOneFormWhicheverIsReleasedFirst)
{
    std::vector<uint32_t> words = Asm_Words("push.i.i 1\nconv.i.v\nret.v");
    auto first = Borrow(words);
    auto second = Borrow(words);
    first->BuildThreadedCode();
    second->BuildThreadedCode();
    EXPECT_EQ(second->handlers, first->handlers);
    EXPECT_EQ(second->offsetMap, first->offsetMap);
    EXPECT_EQ(VMThreadedCode::FindCached(words.data()), first->threaded);
    EXPECT_EQ(first->threaded->users, 2);

    // Building again changes nothing.
    VMHandler* handlers = first->handlers;
    // One buffer counts as one user however often it builds, so the count stays at 2.
    first->BuildThreadedCode();
    EXPECT_EQ(first->handlers, handlers);
    EXPECT_EQ(first->threaded->users, 2);

    // The first buffer goes first: the second keeps a working form.
    first.reset();
    ASSERT_NE(VMThreadedCode::FindCached(words.data()), nullptr);
    // None of the three instructions has an operand word, so word and instruction indices agree:
    // conv.i.v is 1 and ret.v is 2.
    EXPECT_EQ(second->handlers[1], &VM_WidenInt32);
    EXPECT_EQ(second->offsetMap[2], 2);
    second.reset();
    EXPECT_EQ(VMThreadedCode::FindCached(words.data()), nullptr);
}

TEST_F(ThreadedCodeTest, SameWordsWithAnotherSizeGetAFormOfTheirOwn)
{
    std::vector<uint32_t> words = Asm_Words("push.i.i 1\npush.i.i 2\nadd.i.i\nret.v");
    auto whole = Borrow(words);
    // Eight bytes hold just the two pushes, hence a count of 2 against 4 for the whole.
    auto part = Borrow(words, 8);
    whole->BuildThreadedCode();
    part->BuildThreadedCode();
    EXPECT_NE(part->handlers, whole->handlers);
    EXPECT_EQ(part->threaded->count, 2);
    EXPECT_EQ(whole->threaded->count, 4);
    // The address finds the form built first. Releasing the shorter one must leave that entry in
    // place.
    EXPECT_EQ(VMThreadedCode::FindCached(words.data()), whole->threaded);
    part.reset();
    EXPECT_EQ(VMThreadedCode::FindCached(words.data()), whole->threaded);
}

// Code from the data file is outside input: malformed code is reported, never run past its end.
TEST_F(ThreadedCodeTest, InstructionRunningPastTheEndIsReportedInBothLoops)
{
    std::vector<uint32_t> words = Asm_Words("push.i.i 1\npopz.i\n.word 0xC0020000");  // push.i without operand
    auto buffer = Borrow(words);
    buffer->BuildThreadedCode();
    // Two complete instructions come first, so the cut-off push is instruction 2.
    EXPECT_EQ(buffer->handlers[2], &VM_TruncatedInstruction);

    CCode* code = Code("push.i.i 1\npopz.i\n.word 0xC0020000");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        RValue result = Run(code, loop);
        // Run fills the result with the marker beforehand; finding it unchanged shows that the
        // failed code returned no value.
        EXPECT_DOUBLE_EQ(result.real, kResultMarker) << LoopName(loop);
        ASSERT_EQ(capture.Errors().size(), 1u) << LoopName(loop);
        EXPECT_NE(capture.LastError().find("runs past the end"), std::string::npos) << capture.LastError();
    }
}

TEST_F(ThreadedCodeTest, JumpIntoAnOperandIsReportedInBothLoops)
{
    // Branch distances count words from the branch itself: 2 from word 0 is byte offset 8, the
    // operand of the push that begins at word 1.
    CCode* code = Code(R"(
        b 2
        push.i 70000
        conv.i.v
        ret.v)");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, kResultMarker) << LoopName(loop);
        ASSERT_EQ(capture.Errors().size(), 1u) << LoopName(loop);
        EXPECT_NE(capture.LastError().find("jump to offset 8"), std::string::npos) << capture.LastError();
    }
}

TEST_F(ThreadedCodeTest, JumpOutsideTheCodeIsReportedInBothLoops)
{
    // Three words back from word 0 gives offset -12, before the first instruction.
    CCode* code = Code("b -3\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        Run(code, loop);
        ASSERT_EQ(capture.Errors().size(), 1u) << LoopName(loop);
        EXPECT_NE(capture.LastError().find("jump to offset -12"), std::string::npos) << capture.LastError();
    }
}

TEST_F(ThreadedCodeTest, WidenedIntegerIsANumberWithClearFlags)
{
    // The slot below the integer holds stale bytes; the widened value must not take them as flags.
    alignas(16) uint8_t stack[32];
    std::memset(stack, 0xAB, sizeof stack);
    // The integer fills bytes 16 to 19. Widening it to a 16-byte value moves the stack pointer
    // down by 12, so the value covers bytes 4 to 19 and takes in twelve stale bytes.
    uint8_t* sp = stack + 16;
    VMStack_Write<int32_t>(sp, -42);
    uint8_t* widened = VM_WidenInt32(VMInstr_Make(VMOP_CONV, VMTYPE_INT32, VMTYPE_VARIABLE, 0), sp, nullptr, nullptr);
    ASSERT_EQ(widened, sp - 12);
    const RValue* value = VMStack_Value(widened);
    EXPECT_EQ(value->kind, KIND_NUMBER);
    EXPECT_EQ(value->flags, 0u);
    EXPECT_DOUBLE_EQ(value->real, -42);
}

}  // namespace
