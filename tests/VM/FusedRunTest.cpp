// Fused runs of the threaded form: the same results as the single instructions, in both loops, also where the fast step declines.
#include "VM/StackTestSupport.h"

#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/MathEpsilon.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Harness/Assembler.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class FusedRunTest : public StackInstructionTest {};

// loc counts to 5 while total sums it: loop test, accumulation and counter step are fused runs.
const char* const kCounting = R"(
    push.i.i 0
    conv.i.v
    pop.v.v local {loc}
    push.i.i 0
    conv.i.v
    pop.v.v local {total}
loop:
    push.l.v local {loc}
    push.i 5
    set.i.v lt
    bf done
    push.l.v local {total}
    push.l.v local {loc}
    add.v.v
    pop.v.v local {total}
    push.l.v local {loc}
    push.i.i 1
    add.i.v
    pop.v.v local {loc}
    b loop
done:
    push.l.v local {total}
    ret.v)";

const StackCase kRuns[] = {
    {"counting with all three runs", kCounting, "number 10", ""},
    {"sub forms and the short compare",
     "push.i.i 9\nconv.i.v\npop.v.v local {loc}\npush.i.i 2\nconv.i.v\npop.v.v local {tmp}\n"
     "push.l.v local {loc}\npush.i.i 4\nsub.i.v\npop.v.v local {loc}\n"
     "push.l.v local {loc}\npush.l.v local {tmp}\nsub.v.v\npop.v.v local {tmp2}\n"
     "push.l.v local {tmp2}\npush.i.i 3\nset.i.v eq\nconv.b.v\nret.v",
     "bool 1", ""},
    {"strings decline the fast step: the single instructions concatenate",
     "push.s 0\npop.v.s local {loc}\npush.l.v local {loc}\npush.l.v local {loc}\nadd.v.v\npop.v.v local {tmp}\n"
     "push.l.v local {tmp}\nret.v",
     "string 'hellohello'", ""},
    {"a local never set declines and reports as the single push",
     "push.l.v local {fresh}\npush.i.i 1\nadd.i.v\npop.v.v local {fresh}", kUntouched,
     "local variable fresh({fresh}) not set before reading it."},
    {"a branch into the middle of a run runs its rest alone",
     "push.i.i 7\nconv.i.v\npop.v.v local {loc}\npush.l.v local {loc}\nb mid\npush.l.v local {loc}\n"
     "mid:\npush.i.i 1\nadd.i.v\npop.v.v local {loc}\npush.l.v local {loc}\nret.v",
     "number 8", ""},
    {"a counter's step storing into another local, which the loop tests",
     "push.i.i 0\nconv.i.v\npop.v.v local {loc}\npush.i.i 0\nconv.i.v\npop.v.v local {tmp2}\n"
     "loop:\npush.l.v local {tmp2}\npush.i 5\nset.i.v lt\nbf done\npush.l.v local {tmp2}\npop.v.v local {loc}\n"
     "push.l.v local {loc}\npush.i.i 1\nadd.i.v\npop.v.v local {tmp2}\nb loop\ndone:\npush.l.v local {loc}\nret.v",
     "number 4", ""},
    {"a loop testing another local than its last step stores, with a counter's step as its body",
     "push.i.i 0\nconv.i.v\npop.v.v local {loc}\n"
     "loop:\npush.l.v local {loc}\npush.i.i 5\nset.i.v lt\nbf done\npush.l.v local {loc}\npush.i.i 1\nadd.i.v\n"
     "pop.v.v local {loc}\npush.l.v local {loc}\npush.i.i 2\nsub.i.v\npop.v.v local {tmp2}\nb loop\n"
     "done:\npush.l.v local {tmp2}\nret.v",
     "number 3", ""},
};

TEST_F(FusedRunTest, RunsGiveTheSingleInstructionsResultsInBothLoops)
{
    RunCases(kRuns, std::size(kRuns));
}

// argument0 is 3.5 and argument1 a string: tests of an argument and the next call's argument fuse
// for numbers and fall back to the single instructions for the string.
const StackCase kArgumentRuns[] = {
    {"an argument compared with a short constant", "push.v args {argument0}\npush.i.i 4\nset.i.v lt\nconv.b.v\nret.v",
     "bool 1", ""},
    {"an argument compared with a long constant", "push.v args {argument0}\npush.i 70000\nset.i.v ge\nconv.b.v\nret.v",
     "bool 0", ""},
    {"an argument minus a constant", "push.v args {argument0}\npush.i.i 1\nsub.i.v\nret.v", "number 2.5", ""},
    {"an argument plus a constant", "push.v args {argument0}\npush.i.i 2\nadd.i.v\nret.v", "number 5.5", ""},
    {"a string argument compared declines", "push.v args {argument1}\npush.i.i 4\nset.i.v eq\nconv.b.v\nret.v",
     "bool 0", ""},
    {"an argument past the count declines", "push.v args {argument5}\npush.i.i 1\nsub.i.v\nret.v", kUntouched,
     "DoSub :2: undefined value"},
};

// Every comparison of a fused test, pushed or taken by bt or bf, holds exactly where the single
// set.i.v holds: within the epsilon of the constant, just outside it, and never for NaN.
TEST_F(FusedRunTest, FusedTestsCompareAsSetDoesForEveryComparison)
{
    const char* const comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const double epsilon = g_MathEpsilon;
    const std::string values[] = {
        "push.d 4\nconv.d.v\n",
        "push.d " + std::to_string(4 + epsilon / 2) + "\nconv.d.v\n",
        "push.d " + std::to_string(4 - epsilon / 2) + "\nconv.d.v\n",
        "push.d " + std::to_string(4 + 3 * epsilon) + "\nconv.d.v\n",
        "push.d " + std::to_string(4 - 3 * epsilon) + "\nconv.d.v\n",
        // Infinity less infinity: NaN.
        "push.d 1e308\nconv.d.v\npush.d 1e308\nconv.d.v\nmul.v.v\ndup.v 0\nsub.v.v\n",
    };
    const std::string tails[] = {
        "conv.b.v\nret.v",
        "bt yes\npush.i.i 0\nconv.i.v\nret.v\nyes:\npush.i.i 1\nconv.i.v\nret.v",
        "bf yes\npush.i.i 0\nconv.i.v\nret.v\nyes:\npush.i.i 1\nconv.i.v\nret.v",
    };
    for (const char* comparison : comparisons) {
        for (const std::string& value : values) {
            for (const std::string& tail : tails) {
                const std::string program = value + "pop.v.v local {loc}\npush.l.v local {loc}\npush.i.i 4\nset.i.v " +
                                            comparison + "\n" + tail;
                const RunOutcome fused = RunInWorld(program, Loop::Threaded);
                const RunOutcome single = RunInWorld(program, Loop::Decode);
                EXPECT_EQ(fused.result, single.result) << program;
                EXPECT_EQ(fused.errors, "") << program;
            }
        }
    }
}

// A counter's step whose b leads back to the loop's test runs that test in the same step: entered
// at the counter, the first test after the step sees each value around the constant (within the
// epsilon, just outside it, NaN), for every comparison, taken by bt and by bf, with the constant
// in the word and in an operand; both loops give the same result, and the threaded form joined
// the test to the counter's step.
TEST_F(FusedRunTest, ALoopTestJoinedToTheCountersBranchComparesAsSetDoes)
{
    const char* const comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const char* const constants[] = {"push.i.i 4", "push.i 4"};
    const char* const branches[] = {"bt", "bf"};
    const double epsilon = g_MathEpsilon;
    // The counter's value before its step adds 1.
    std::vector<std::string> starts;
    for (double value : {4.0, 4 + epsilon / 2, 4 - epsilon / 2, 4 + 3 * epsilon, 4 - 3 * epsilon}) {
        char text[64];
        std::snprintf(text, sizeof text, "push.d %.17g\nconv.d.v\n", value - 1);
        starts.emplace_back(text);
    }
    starts.emplace_back("push.d 1e308\nconv.d.v\npush.d 1e308\nconv.d.v\nmul.v.v\ndup.v 0\nsub.v.v\n");
    for (const char* comparison : comparisons) {
        for (const char* constant : constants) {
            for (const char* branch : branches) {
                for (const std::string& start : starts) {
                    const std::string program = start + "pop.v.v local {loc}\nb step\ntest:\npush.l.v local {loc}\n" +
                                                constant + "\nset.i.v " + comparison + "\n" + branch +
                                                " yes\npush.i.i 0\nconv.i.v\nret.v\nyes:\npush.i.i 1\nconv.i.v\nret.v\n"
                                                "step:\npush.l.v local {loc}\npush.i.i 1\nadd.i.v\npop.v.v local {loc}\nb test";
                    const RunOutcome joined = RunInWorld(program, Loop::Threaded);
                    const RunOutcome single = RunInWorld(program, Loop::Decode);
                    EXPECT_EQ(joined.result, single.result) << program;
                    EXPECT_EQ(joined.errors, "") << program;

                    Assembler assembler;
                    ASSERT_TRUE(assembler.Assemble(ExpandNames(program))) << assembler.Error();
                    std::unique_ptr<VMBuffer> buffer(assembler.MakeBuffer());
                    buffer->BuildThreadedCode();
                    const int32_t step = buffer->offsetMap[assembler.LabelOffset("step") / 4];
                    EXPECT_TRUE(VMFused_TakesLoopTest(buffer->threaded->steps[step])) << program;
                }
            }
        }
    }
}

// A loop test fused with its branch counts the branch, as bt and bf do, in both loops.
TEST_F(FusedRunTest, AFusedLoopTestCountsItsBranch)
{
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        const uint64_t before = VM_GetBranchCount();
        const RunOutcome outcome = RunInWorld(kCounting, loop);
        EXPECT_EQ(outcome.result, "number 10") << LoopName(loop);
        // Six tests of the loop (bf) and five jumps back (b).
        EXPECT_EQ(VM_GetBranchCount() - before, 11u) << LoopName(loop);
    }
}

int g_pumps = 0;

void CountingPump()
{
    ++g_pumps;
}

// A long loop whose counter's step runs its test serves the window at every multiple of the
// interval, in both loops: each iteration counts the b back and the test's branch. The multiples
// fall on the b or on the test by the count's parity at the start: both are run.
TEST_F(FusedRunTest, ALongJoinedLoopServesTheWindowAtEveryMultipleOfTheInterval)
{
    std::string program = kCounting;
    program.replace(program.find("push.i 5"), 8, "push.i 10000");
    const VMMessagePump previous = VM_SetMessagePump(&CountingPump);
    for (const auto& [loop, parity] : {std::pair{Loop::Threaded, 0u}, std::pair{Loop::Threaded, 1u},
                                       std::pair{Loop::Decode, 0u}, std::pair{Loop::Decode, 1u}}) {
        SCOPED_TRACE(parity);
        if ((VM_GetBranchCount() & 1) != parity) {
            RunInWorld("b 1\npush.i.i 1\nconv.i.v\nret.v", loop);
        }
        ASSERT_EQ(VM_GetBranchCount() & 1, parity);
        g_pumps = 0;
        const uint64_t before = VM_GetBranchCount();
        EXPECT_EQ(RunInWorld(program, loop).result, "number 49995000") << LoopName(loop);
        const uint64_t after = VM_GetBranchCount();
        EXPECT_EQ(after - before, 20001u) << LoopName(loop);
        EXPECT_EQ(g_pumps, static_cast<int>(after / VM_MESSAGE_PUMP_INTERVAL - before / VM_MESSAGE_PUMP_INTERVAL))
            << LoopName(loop);
    }
    VM_SetMessagePump(previous);
}

TEST_F(FusedRunTest, ArgumentRunsGiveTheSingleInstructionsResultsInBothLoops)
{
    RunOptions options;
    options.arguments.push_back(RValue_MakeReal(3.5));
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "x");
    options.arguments.push_back(text);
    RunCases(kArgumentRuns, std::size(kArgumentRuns), options);
    RValue_Free(&text);
}

// loc starts as the array A.arr = [10, 20, 30]; self A owns it, so its elements are written in
// place; element stores and summed element reads run fused.
const char* const kElements = R"(
    push.v self {arr}
    pop.v.v local {loc}
    push.i.i 0
    conv.i.v
    pop.v.v local {tmp}
    push.i.i 5
    conv.i.v
    pop.v.v local {tmp2}
    push.l.v local {tmp2}
    push.l.v local {tmp}
    conv.v.i
    pop.v.v local {loc} index
    push.i.i 1
    conv.i.v
    pop.v.v local {tmp}
    push.l.v local {tmp2}
    push.l.v local {tmp}
    conv.v.i
    pop.v.v local {loc} index
    push.i.i 0
    conv.i.v
    pop.v.v local {total}
    push.l.v local {total}
    push.l.v local {tmp}
    conv.v.i
    push.v local {loc} index
    add.v.v
    pop.v.v local {total}
    push.i.i 2
    conv.i.v
    pop.v.v local {tmp}
    push.l.v local {total}
    push.l.v local {tmp}
    conv.v.i
    push.v local {loc} index
    add.v.v
    pop.v.v local {total}
    push.l.v local {total}
    ret.v)";

TEST_F(FusedRunTest, ElementRunsStoreAndReadAsTheSingleInstructions)
{
    RunOptions options;
    options.locals = 4;
    const RunOutcome outcome = RunBoth(kElements, options, nullptr, [](StackWorld& w) {
        // Written in place, as the owner's writes are.
        const RValue* shared = w.Var(w.a, "arr");
        ASSERT_EQ(shared->arr->length, 3);
        EXPECT_DOUBLE_EQ(shared->arr->elements[0].real, 5);
        EXPECT_DOUBLE_EQ(shared->arr->elements[1].real, 5);
        EXPECT_DOUBLE_EQ(shared->arr->elements[2].real, 30);
    });
    EXPECT_EQ(outcome.result, "number 35");
    EXPECT_EQ(outcome.errors, "");
    // An element past the end declines and reports as the single read does.
    const RunOutcome outside = RunBoth(
        "push.v self {arr}\npop.v.v local {loc}\npush.i.i 7\nconv.i.v\npop.v.v local {tmp}\n"
        "push.l.v local {tmp}\npush.l.v local {tmp}\nconv.v.i\npush.v local {loc} index\nadd.v.v\n"
        "pop.v.v local {total}",
        options);
    EXPECT_NE(outside.errors.find("out of range"), std::string::npos) << outside.errors;
}

TEST_F(FusedRunTest, TheThreadedFormFusesTheCompilersCommonRuns)
{
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble(ExpandNames(kCounting)));
    VMBuffer* buffer = assembler.MakeBuffer();
    buffer->BuildThreadedCode();
    const auto handlerAt = [&](const char* label, int32_t extra) {
        return buffer->handlers[buffer->offsetMap[(assembler.LabelOffset(label) + extra) / 4]];
    };
    EXPECT_EQ(handlerAt("loop", 0), &VM_FusedCompareLocalBranch);
    EXPECT_EQ(handlerAt("loop", 8 + 8 + 4 + 4), &VM_FusedLocalLocal);
    const int32_t counter = assembler.LabelOffset("loop") + 8 + 8 + 4 + 4 + 8 + 8 + 4 + 8;
    EXPECT_EQ(handlerAt("loop", counter - assembler.LabelOffset("loop")), &VM_FusedLocalImmediate);
    // The counter's step and its b back to the test also run the test.
    EXPECT_TRUE(VMFused_TakesLoopTest(buffer->threaded->steps[buffer->offsetMap[counter / 4]]));
    delete buffer;
}

// Runs that only look like fused runs run as their single instructions: a push.i whose bit 30 gives
// it an operand word (here one that reads as conv.i.v) is not a push.i.i followed by a conversion,
// and a loop test whose set has none of the six comparisons has no fused comparison to make.
TEST_F(FusedRunTest, RunsThatOnlyLookFusedRunAsTheirInstructions)
{
    const RunOutcome withOperand = RunBoth(".word 0xC4020008\n.word 0x07520000\npush.i.i 3\nadd.i.i\nconv.i.v");
    EXPECT_EQ(withOperand.result, "number 11");
    EXPECT_EQ(withOperand.errors, "");
    const RunOutcome noComparison =
        RunBoth("push.i.i 0\nconv.i.v\npop.v.v local {loc}\nloop:\npush.l.v local {loc}\npush.i.i 3\nset.i.v 0\nbf done\n"
                "push.i.i 1\nconv.i.v\nb end\ndone:\npush.i.i 2\nconv.i.v\nend:");
    EXPECT_EQ(noComparison.result, "number 2");
    EXPECT_EQ(noComparison.errors, "");
}

}  // namespace
