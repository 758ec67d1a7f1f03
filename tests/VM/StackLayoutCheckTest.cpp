// Byte code whose stack does not hold what an instruction takes: refused before it runs in both loops; good layouts still run.
#include "VM/StackTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Harness/Assembler.h"
#include "Harness/ScriptErrorCapture.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A program whose instruction at the label "bad" finds other slots than it takes. Laid out as the
// handlers take them, from the top: a pop's index, then a popped scope, then a -9 target or a -10
// container and key, then the value.
struct MismatchCase {
    const char* name;
    const char* program;
    const char* found;  // the report after "instruction at offset N of stack_test "
};

constexpr const char* kWord = "a 4-byte int32, float or bool";
constexpr const char* kValue = "a 16-byte value";

std::string Takes(const char* wanted, int slot, const char* held)
{
    return std::string("takes ") + wanted + " as slot " + std::to_string(slot) + " from the top, where the stack holds " + held;
}

// Cases print by their names.
void PrintTo(const MismatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class StackLayoutCheckTest : public StackInstructionTest, public ::testing::WithParamInterface<MismatchCase> {};

// The byte offset of the label "bad" (the variable ids do not move it).
int32_t BadOffset(const char* program)
{
    std::string text = program;
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{')) {
        text.replace(open, text.find('}', open) - open + 1, "100000");
    }
    Assembler assembler;
    EXPECT_TRUE(assembler.Assemble(text)) << assembler.Error();
    return assembler.LabelOffset("bad");
}

// Each program runs into exactly one report naming the instruction; nothing is stored or left.
TEST_P(StackLayoutCheckTest, IsRefusedBeforeItRuns)
{
    const MismatchCase& c = GetParam();
    const std::string expected = "Execution Error - instruction at offset " + std::to_string(BadOffset(c.program)) +
                                 " of stack_test " + c.found;
    const RunOutcome outcome = RunBoth(c.program);
    EXPECT_EQ(outcome.errors, expected);
    EXPECT_EQ(outcome.result, kUntouched);
}

const std::string kIndexWhereValue = Takes(kWord, 1, kValue);
const std::string kValueWhereDouble1 = Takes(kValue, 1, "an 8-byte double or int64");
const std::string kValueWhereDouble2 = Takes(kValue, 2, "an 8-byte double or int64");
const std::string kValueWhereDouble3 = Takes(kValue, 3, "an 8-byte double or int64");
const std::string kValueWhereString1 = Takes(kValue, 1, "an 8-byte string");
const std::string kValueWhereString2 = Takes(kValue, 2, "an 8-byte string");
const std::string kValueWhereWord1 = Takes(kValue, 1, kWord);
const std::string kStringWhereDouble = Takes("an 8-byte string", 1, "an 8-byte double or int64");
const std::string kWordWhereString = Takes(kWord, 1, "an 8-byte string");
const std::string kDoubleWhereValue = Takes("an 8-byte double or int64", 1, kValue);
const std::string kWithWhereValue = Takes("a with record", 1, kValue);
const std::string kValueWhereWith = Takes(kValue, 1, "a with record");

const MismatchCase kMismatches[] = {
    // Scope -1 in the word, with an index: the value pushed last lies where the index is taken.
    {"pop with an index under its value", "push.i 777\nconv.i.v\npush.i 2\npush.i 55\nconv.i.v\nbad: pop.v.v self {arr} index",
     kIndexWhereValue.c_str()},
    {"pop with an index of a string value", "push.s 0\npush.s 0\npush.i.i 1\nbad: pop.v.v self {arr} index",
     kValueWhereString2.c_str()},
    {"push with a value for its index", "push.i.i 0\nconv.i.v\nbad: push.v self {arr} index", kIndexWhereValue.c_str()},
    // Scope -9: the target value.
    {"pop into a target that is a number", "push.i.i 5\nconv.i.v\npush.d 1\npush.d 2\nbad: pop.v.v target {hp}",
     kValueWhereDouble1.c_str()},
    {"pop into a target's element with the value last",
     "push.v self {obj}\npush.i.i 0\npush.i.i 5\nconv.i.v\nbad: pop.v.v target {arr} index", kIndexWhereValue.c_str()},
    {"push of a target's element with a value for its index", "push.v self {obj}\npush.i.i 0\nconv.i.v\nbad: push.v target {arr} index",
     kIndexWhereValue.c_str()},
    {"push of a target that is two doubles", "push.d 1\npush.d 2\nbad: push.v target {hp}", kValueWhereDouble1.c_str()},
    // Scope -10: the container on top of the key.
    {"pop into a container's element with a number for its key",
     "push.i.i 9\nconv.i.v\npush.d 1\npush.d 2\npush.v self {arr}\npush.i.i 0\nbad: pop.v.v container {hp} index",
     kValueWhereDouble3.c_str()},
    {"push from a container that is two doubles", "push.i.i 1\nconv.i.v\npush.d 1\npush.d 2\nbad: push.v container {hp}",
     kValueWhereDouble1.c_str()},
    // A scope popped from the stack.
    {"pop with its scope under the value", "push.i.i -1\npush.i.i 5\nconv.i.v\nbad: pop.v.v stack {tmp}", kIndexWhereValue.c_str()},
    {"pop with a popped scope and a value for its index",
     "push.i.i 5\nconv.i.v\npush.i.i -1\npush.i.i 0\nconv.i.v\nbad: pop.v.v stack {arr} index", kIndexWhereValue.c_str()},
    {"pop with a popped -9 over a number target", "push.i.i 5\nconv.i.v\npush.d 1\npush.d 2\npush.i.i -9\nbad: pop.v.v stack {hp}",
     kValueWhereDouble2.c_str()},
    {"pop with a popped -10 and an index over a number container",
     "push.i.i 9\nconv.i.v\npush.i.i 1\nconv.i.v\npush.d 1\npush.d 2\npush.i.i -10\npush.i.i 0\nbad: pop.v.v stack {hp} index",
     kValueWhereDouble3.c_str()},
    {"push with a popped -9 over a number target", "push.d 1\npush.d 2\npush.i.i -9\nbad: push.v stack {hp}",
     kValueWhereDouble2.c_str()},
    // Calls take values.
    {"a built-in call with a number argument", "push.d 1\npush.d 2\nbad: call.i vm_test_kind 1", kValueWhereDouble1.c_str()},
    {"a value call with no callable", "push.i.i 1\nconv.i.v\npush.d 1\npush.d 2\nbad: call.v 0", kValueWhereDouble1.c_str()},
    {"a script call with string arguments", "push.s 0\npush.s 0\nbad: call.i 100000 1", kValueWhereString1.c_str()},
    // Conversions take the slot of their source type.
    {"conv of a value from four ints", "push.i.i 5\npush.i.i 6\npush.i.i 7\npush.i.i 8\nbad: conv.v.i", kValueWhereWord1.c_str()},
    {"conv of a string from a double", "push.d 1.5\nbad: conv.s.v", kStringWhereDouble.c_str()},
    {"conv of an int from a string", "push.s 0\nbad: conv.i.v", kWordWhereString.c_str()},
    // Comparisons take both operands' slots.
    {"set of a value and two doubles", "push.i.i 1\nconv.i.v\npush.d 1\npush.d 2\nbad: set.v.v eq", kValueWhereDouble1.c_str()},
    {"set of two strings from doubles", "push.d 1\npush.d 2\nbad: set.s.s eq", kStringWhereDouble.c_str()},
    {"set of a double with a value on top", "push.d 1\npush.i.i 1\nconv.i.v\nbad: set.d.v lt", kDoubleWhereValue.c_str()},
    // Other forms that release or copy what they take.
    {"popz of a string from a double", "push.d 1\nbad: popz.s", kStringWhereDouble.c_str()},
    {"dup of a value from two doubles", "push.d 1\npush.d 2\nbad: dup.v 0", kValueWhereDouble1.c_str()},
    {"a swap that cuts a value", "push.i.i 1\nconv.i.v\npush.i.i 2\npush.i.i 3\nconv.i.v\nbad: pop.e.v 4 0\npopz.v",
     "moves or copies 32 bytes of the stack, which end inside a slot or reach over a with record"},
    {"popenv over two values", "push.i.i 1\nconv.i.v\npush.i.i 2\nconv.i.v\nbad: popenv 1", kWithWhereValue.c_str()},
    {"a with body that pops its record", "push.i.i -1\npushenv end\nbad: popz.v\nend: popenv 0", kValueWhereWith.c_str()},
    {"ret of a string from a double", "push.d 1\nbad: ret.s", kStringWhereDouble.c_str()},
    {"an array store with its value on top", "push.v self {arr}\npush.i.i 0\npush.i.i 1\nconv.i.v\nbad: popaf",
     kIndexWhereValue.c_str()},
    // A way back to an instruction with other slots than the way in: refused where it leads back.
    {"a loop that leaves a value each time round", "loop: push.i.i 1\nconv.i.v\nbad: b loop",
     "leads to offset 0 with another stack layout than another way there brings"},
};

INSTANTIATE_TEST_SUITE_P(Mismatches, StackLayoutCheckTest, ::testing::ValuesIn(kMismatches),
                         [](const ::testing::TestParamInfo<MismatchCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

class StackLayoutRunTest : public StackInstructionTest {};

// A scope or with target taken from the stack that the code did not push as a constant is known
// only when it is read: a -9 there is refused then, as the check saw no target below it.
TEST_F(StackLayoutRunTest, AScopeComputedAtRunTimeThatTakesAValueIsRefusedWhereItIsRead)
{
    const char* const programs[] = {
        "push.i.i 5\nconv.i.v\npush.i.i -9\nconv.i.v\nconv.v.i\nbad: pop.v.v stack {hp}",
        "push.v self {obj}\npush.i.i -9\nconv.i.v\nconv.v.i\nbad: push.v stack {hp}",
        "push.v self {obj}\npush.i.i -9\nconv.i.v\nconv.v.i\nbad: pushenv end\nend: popenv 0\npopz.v",
    };
    for (const char* program : programs) {
        const RunOutcome outcome = RunBoth(program);
        EXPECT_EQ(outcome.errors, "Execution Error - instruction at offset " + std::to_string(BadOffset(program)) +
                                      " of stack_test takes the scope -9 from the stack, which takes values from the stack "
                                      "where the code's check knew of none")
            << program;
        EXPECT_EQ(outcome.result, kUntouched) << program;
    }
}

// Code whose last instruction ends at an unreadable page: nothing may read a word past it.
class CodeAtPageEnd {
public:
    explicit CodeAtPageEnd(const char* program)
    {
        Assembler assembler;
        EXPECT_TRUE(assembler.Assemble(program)) << assembler.Error();
        const std::vector<uint32_t>& words = assembler.Words();
        m_pages = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_pages + kPage, kPage, PAGE_NOACCESS, &old);
        auto* at = reinterpret_cast<uint32_t*>(m_pages + kPage - words.size() * sizeof(uint32_t));
        std::copy(words.begin(), words.end(), at);
        m_code.name = "page_end";
        m_code.buffer = new VMBuffer(at, static_cast<int32_t>(words.size() * sizeof(uint32_t)), 0, 0, false);
    }
    ~CodeAtPageEnd()
    {
        delete m_code.buffer;
        m_code.buffer = nullptr;
        VirtualFree(m_pages, 0, MEM_RELEASE);
    }
    CodeAtPageEnd(const CodeAtPageEnd&) = delete;
    CodeAtPageEnd& operator=(const CodeAtPageEnd&) = delete;

    CCode* code() { return &m_code; }

private:
    static constexpr size_t kPage = 4096;
    uint8_t* m_pages = nullptr;
    CCode m_code{CODE_INDEX_MASK, 0};
};

TEST_F(StackLayoutRunTest, InstructionsAtTheEndOfTheCodeReadNoWordPastIt)
{
    struct Case {
        const char* program;
        const char* result;
        const char* error;
    };
    // The swap form carries bit 30 without an operand word; push.l without bit 30 would read its
    // reference word from past the end.
    const Case cases[] = {
        {"push.i.i 1\nconv.i.v\npush.i.i 2\nconv.i.v\npop.e.v 4 0", "number 1", ""},
        {"push.i.i 1\nconv.i.v\n.word 0x81050000", kUntouched,
         "Execution Error - instruction at offset 8 of page_end reads an operand word past the end of the code"},
    };
    for (const Case& c : cases) {
        CodeAtPageEnd placed(c.program);
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            ScriptErrorCapture capture;
            Debug_SetConnected(loop == Loop::Decode);
            RValue result = RValue_MakeReal(kResultMarker);
            VM_Execute(placed.code(), nullptr, nullptr, &result, nullptr, 0, nullptr);
            Debug_SetConnected(false);
            EXPECT_EQ(Describe(result), c.result) << c.program << " " << LoopName(loop);
            EXPECT_EQ(capture.Errors().empty() ? std::string() : capture.Errors()[0], c.error) << c.program;
            RValue_Free(&result);
        }
    }
}

// Code blocks may start inside the words of another (a script's functions): one whose start the
// other's code reaches with values on the stack would run on a layout the check did not follow.
TEST_F(StackLayoutRunTest, ACodeBlockThatStartsWhereItsWordsRunWithValuesIsRefused)
{
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble("push.i.i 1\nconv.i.v\ninner:\npush.i.i 2\nconv.i.v\nret.v"));
    const std::vector<uint32_t> words = assembler.Words();
    const auto size = static_cast<int32_t>(words.size() * sizeof(uint32_t));
    CCode outer(CODE_INDEX_MASK, 0);
    outer.name = "outer";
    outer.buffer = new VMBuffer(words.data(), size, 0, 0, false);
    CCode inner(CODE_INDEX_MASK, 0);
    inner.name = "inner";
    inner.codeOffset = assembler.LabelOffset("inner");
    inner.buffer = new VMBuffer(words.data(), size, 0, 0, false);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        Debug_SetConnected(loop == Loop::Decode);
        RValue result = RValue_MakeReal(kResultMarker);
        VM_Execute(&inner, nullptr, nullptr, &result, nullptr, 0, nullptr);
        Debug_SetConnected(false);
        EXPECT_EQ(Describe(result), kUntouched) << LoopName(loop);
        ASSERT_EQ(capture.Errors().size(), 1u) << LoopName(loop);
        EXPECT_EQ(capture.Errors()[0], "Execution Error - inner starts at offset 8, which other code of its block reaches "
                                       "with values on the stack");
    }
}

// The end of a run takes the value on top as its result only where no way through the code ends
// with anything else on top (or after a ret).
TEST_F(StackLayoutRunTest, AnEndWithANumberOnTopLeavesTheResult)
{
    const RunOutcome outcome = RunBoth("push.i.i 1\nconv.i.v\npush.i.i 5");
    EXPECT_EQ(outcome.result, kUntouched);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(RunBoth("push.i.i 1\nconv.i.v\npush.i.i 5\npopz.i").result, "number 1");
}

// The layouts the handlers take, written out by hand from the top down, still run.
const StackCase kGoodLayouts[] = {
    {"pop with an index: index on top, then the value", "push.i.i 55\nconv.i.v\npush.i.i 2\npop.v.v self {arr} index\n"
                                                        "push.i.i 2\npush.v self {arr} index",
     "number 55", ""},
    {"a target's element: index, then target, then value",
     "push.i.i 7\nconv.i.v\npush.v self {obj}\npush.i.i 0\npop.v.v target {arr} index\npush.v self {obj}\npush.i.i 0\n"
     "push.v target {arr} index",
     "number 7", ""},
    {"a container's element by key: container on top of the key", "push.i.i 1\nconv.i.v\npush.v self {arr}\npush.v container {hp}",
     "number 20", ""},
    {"a popped scope with an index: index, then scope, then value",
     "push.i.i 9\nconv.i.v\npush.i.i -1\npush.i.i 1\npop.v.v stack {arr} index\npush.i.i -1\npush.i.i 1\npush.v stack {arr} index",
     "number 9", ""},
    {"a popped -9: scope, then target, then value",
     "push.i.i 3\nconv.i.v\npush.v self {obj}\npush.i.i -9\npop.v.v stack {hp}\npush.v self {obj}\npush.i.i -9\npush.v stack {hp}",
     "number 3", ""},
    {"a popped -10: scope, then container, then key, then value",
     "push.i.i 4\nconv.i.v\npush.i.i 0\nconv.i.v\npush.v self {arr}\npush.i.i -10\npop.v.v stack {hp}\npush.i.i 0\nconv.i.v\n"
     "push.v self {arr}\npush.i.i -10\npush.v stack {hp}",
     "number 4", ""},
    {"a call takes values", "push.i.i 3\nconv.i.v\ncall.i vm_test_kind 1", "number 0", ""},
    {"conversions through a string", "push.d 2.5\nconv.d.s\nconv.s.v", "string '2.5'", ""},
    {"a comparison of two strings", "push.s 2\npush.s 2\nset.s.s eq\nconv.b.v", "bool 1", ""},
    {"numbers read at another width", "push.l 5\nconv.i.v\npopz.v\npush.i.i 6\npush.i.i 7\nconv.l.v", "int64 25769803783", ""},
    {"a loop that pops a number each time round", "push.i.i 7\npush.i.i 1\npush.i.i 0\nloop: bf loop\nconv.i.v", "number 7", ""},
    {"a with block over self", "push.i.i -1\npushenv end\nbody: push.i.i 8\nconv.i.v\npop.v.v self {tmp}\nend: popenv body\n"
                               "push.v self {tmp}",
     "number 8", ""},
};

TEST_F(StackLayoutRunTest, TheLayoutsTheHandlersTakeRun)
{
    RunCases(kGoodLayouts, std::size(kGoodLayouts));
}

}  // namespace
