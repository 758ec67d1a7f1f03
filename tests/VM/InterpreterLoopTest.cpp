// Both dispatch loops run the same programs to the same results.
#include "VM/VMTestSupport.h"

#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <string>

namespace {

// Runs small byte code programs through the threaded and the decode loop and holds both to one
// expected result. A program from the table has its scripts registered first, then its main text
// is built once and run in each loop, so both loops work on the same code object. After a run the
// test also looks at the global frame pointer and the stack pool, which must be back to where they
// were. The tests after the table count general handler calls per loop, check that a result can
// stay unset, and enter through Code_Execute.
struct ScriptText {
    const char* text;
    // Passed to Script as its last argument, after locals, although it stands before locals here.
    // In the table it is the number of arguments the script declares: with 3 declared and one
    // given, reading argument 1 yields undefined.
    int32_t argumentWord;
    int32_t locals;
};

struct Program {
    const char* name;
    const char* text;
    int32_t locals;
    std::vector<ScriptText> scripts;  // script i gets the id 100000 + i
    // Compared as a number, so a program about an undefined value has to return vm_test_kind of
    // that value instead of the value itself.
    double expected;
};

// n + (n - 1) + ... + 0, by a script calling itself: 1000 nested calls in one frame.
const char* const kSumScript = R"(
    push.i.i 0
    conv.i.v
    call.i vm_test_argument 1
    push.i.i 0
    conv.i.v
    set.v.v eq
    bf recurse
    push.i.i 0
    conv.i.v
    ret.v
recurse:
    push.i.i 0
    conv.i.v
    call.i vm_test_argument 1
    push.i.i 0
    conv.i.v
    call.i vm_test_argument 1
    push.i.i 1
    conv.i.v
    sub.v.v
    call.i 100000 1
    add.v.v
    ret.v
)";

std::string DeepPushes(int count)
{
    // Builds count pushes followed by count - 1 adds, so exactly one integer is left for conv and
    // ret. For count 3 that is three pushes and two adds, giving 3. The count must be at least 1,
    // or conv would find nothing to convert.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "push.i.i 1\n";
    }
    // Starts at 1 because each add takes two values and leaves one.
    for (int i = 1; i < count; ++i) {
        text += "add.i.i\n";
    }
    return text + "conv.i.v\nret.v\n";
}

// Has to be defined above kPrograms: the table keeps the c_str() pointer, and objects of one
// source file are initialised in the order of their definitions. The 10000 pushed integers take 4
// bytes each, 40000 bytes in all before the first add.
const std::string kDeepPushes = DeepPushes(10000);

// The value pushed last becomes argument 0. In "script arguments in order" 30 is pushed before 12,
// so argument 1 minus argument 0 is 30 - 12 = 18. In "extra arguments" the pushes are 3, 2, 1, so
// argument 2 is 3, and with the count of 3 the sum is 6. The recursion adds 1000 + 999 + ... + 0 =
// 500500, and the loop over locals adds 100 down to 1 = 5050.
const Program kPrograms[] = {
    {"immediate widened to a value", "push.i.i 7\nconv.i.v\nret.v", 0, {}, 7},
    {"operand constants", R"(
        push.i 70000
        push.i -5
        add.i.i
        push.d 0.5
        add.d.i
        conv.d.v
        ret.v)", 0, {}, 69995.5},
    {"loop over locals", R"(
        push.i.i 0
        conv.i.v
        pop.v.v local 100001
        push.i.i 100
        conv.i.v
        pop.v.v local 100002
    loop:
        push.l.v local 100001
        push.l.v local 100002
        add.v.v
        pop.v.v local 100001
        push.l.v local 100002
        push.i.i 1
        conv.i.v
        sub.v.v
        pop.v.v local 100002
        push.l.v local 100002
        push.i.i 0
        conv.i.v
        set.v.v gt
        bt loop
        push.l.v local 100001
        ret.v)", 2, {}, 5050},
    {"script arguments in order", R"(
        push.i.i 30
        conv.i.v
        push.i.i 12
        conv.i.v
        call.i 100000 2
        ret.v)", 0,
     {{R"(
        push.i.i 1
        conv.i.v
        call.i vm_test_argument 1
        push.i.i 0
        conv.i.v
        call.i vm_test_argument 1
        sub.v.v
        ret.v)", 2, 0}},
     30 - 12},
    {"deep script recursion", "push.i 1000\nconv.i.v\ncall.i 100000 1\nret.v", 0, {{kSumScript, 1, 0}}, 500500},
    {"calls inside a loop", R"(
        push.i.i 0
        conv.i.v
        pop.v.v local 100001
        push.i.i 5
        conv.i.v
        pop.v.v local 100002
    loop:
        push.l.v local 100001
        call.i 100000 0
        add.v.v
        pop.v.v local 100001
        push.l.v local 100002
        push.i.i 1
        conv.i.v
        sub.v.v
        pop.v.v local 100002
        push.l.v local 100002
        push.i.i 0
        conv.i.v
        set.v.v gt
        bt loop
        push.l.v local 100001
        ret.v)", 2, {{"push.i.i 3\nconv.i.v\nret.v", 0, 0}}, 15},
    {"missing declared arguments read as undefined", R"(
        push.i.i 1
        conv.i.v
        call.i 100000 1
        ret.v)", 0,
     {{"push.i.i 2\nconv.i.v\ncall.i vm_test_argument 1\ncall.i vm_test_kind 1\nret.v", 3, 0}}, KIND_UNDEFINED},
    {"extra arguments stay and are counted", R"(
        push.i.i 3
        conv.i.v
        push.i.i 2
        conv.i.v
        push.i.i 1
        conv.i.v
        call.i 100000 3
        ret.v)", 0,
     {{"call.i vm_test_argument_count 0\npush.i.i 2\nconv.i.v\ncall.i vm_test_argument 1\nadd.v.v\nret.v", 1, 0}},
     3 + 3},
    {"a call that runs off its end gives 0", "call.i 100000 0\nret.v", 0, {{"push.i.i 5\npopz.i", 0, 0}}, 0},
    {"exit from a call gives undefined", "call.i 100000 0\ncall.i vm_test_kind 1\nret.v", 0, {{"exit.i", 0, 0}},
     KIND_UNDEFINED},
    {"deep pushes past one block", kDeepPushes.c_str(), 0, {}, 10000},
};

class LoopParityTest : public InterpreterTest, public ::testing::WithParamInterface<Program> {};

TEST_P(LoopParityTest, BothLoopsGiveTheExpectedResult)
{
    const Program& program = GetParam();
    // The scripts are in place before the main code runs, since its calls name them by id, 100000
    // for the first.
    for (size_t i = 0; i < program.scripts.size(); ++i) {
        Script(static_cast<int32_t>(i), program.scripts[i].text, program.scripts[i].locals,
               program.scripts[i].argumentWord);
    }
    CCode* code = Code(program.text, "test_main", program.locals);
    // Read after the code is built, so a difference later can come only from the runs.
    const int32_t usedBefore = MemoryManager::GetStackPool().GetUsedCount();
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(code, loop);
        // The kind is checked as well as the number, because real means nothing for a value of
        // another kind.
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << LoopName(loop);
        EXPECT_DOUBLE_EQ(result.real, program.expected) << LoopName(loop);
        EXPECT_EQ(g_VMCurrentFrame, nullptr) << LoopName(loop);
        // Matters most for the deep programs: stack blocks taken during a run must be back in the
        // pool when it ends, whichever loop ran.
        EXPECT_EQ(MemoryManager::GetStackPool().GetUsedCount(), usedBefore) << LoopName(loop) << ": block not returned";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, LoopParityTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // GoogleTest wants names of plain identifier characters, so "loop
                                 // over locals" becomes "loop_over_locals". Names must also stay
                                 // unique after this, so two programs may not differ in
                                 // punctuation alone. The cast keeps a negative char out of
                                 // isalnum, where it would be undefined behaviour.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

using LoopChoiceTest = InterpreterTest;

// The threaded form runs its dedicated handlers; the decode loop runs the table's general ones
// (the call family's general handler is the real one: ThreadedCodeTest checks which one runs).
TEST_F(LoopChoiceTest, ThreadedFormReplacesConvAndPopByDedicatedHandlers)
{
    Script(0, "push.i.i 1\nconv.i.v\nret.v");
    CCode* code = Code(R"(
        push.i.i 4
        conv.i.v
        pop.v.v local 100001
        call.i 100000 0
        push.l.v local 100001
        add.v.v
        ret.v)", "test_main", 1);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        // The counters are global, so each loop starts from zero.
        g_handlerCounts = HandlerCounts();
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 5) << LoopName(loop);
        const bool decode = loop == Loop::Decode;
        // Two conv instructions run, one in the main code and one in script 0, but just one
        // pop.v.v. The decode loop therefore counts 2 and 1, the threaded loop 0 and 0.
        EXPECT_EQ(g_handlerCounts.generalConv, decode ? 2 : 0) << LoopName(loop);
        EXPECT_EQ(g_handlerCounts.generalPop, decode ? 1 : 0) << LoopName(loop);
    }
}

TEST_F(LoopChoiceTest, CodeThatPushesNothingLeavesTheResultAlone)
{
    // The pushed integer is dropped again and there is no ret, so the code ends on an empty stack
    // with nothing to hand back.
    CCode* code = Code("push.i.i 1\npopz.i");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, kResultMarker) << LoopName(loop);
    }
}

TEST_F(LoopChoiceTest, CodeRunsThroughCodeExecuteOnceInstalled)
{
    CCode* code = Code("push.i.i 9\nconv.i.v\nret.v");
    // Starts undefined so that the 9 can only come from the run.
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, &result, 0));
    EXPECT_DOUBLE_EQ(result.real, 9);
}

}  // namespace
