// The fused runs' step routines over their bodies (VMFusedBodies.h), their ways off the common path and the choice of a run's routine.
//
// Only step routines and what calls them are defined here (see VM_STEP_CONVENTION): the table
// handlers a routine falls back on live elsewhere and run through VM_StepCallOut.
#include "Files/Code/VM/VMFusedBodies.h"

#include "Files/Code/VM/VMFastLoop.h"

[[gnu::noinline]] VMNext VM_STEP_CONVENTION VM_FusedTakeUnresolvedBranch(const VMThreadedStep* branch,
                                                                         uint8_t* stackPointer, VMFrame* frame)
{
    return VM_StepCallOut(&VM_TakeCountedBranch, branch, stackPointer, frame);
}

[[gnu::noinline]] VMNext VM_STEP_CONVENTION VM_FusedFirstAlone(const VMThreadedStep* step, uint8_t* stackPointer,
                                                               VMFrame* frame)
{
    return VM_StepCallOut(VM_GetHandlerForWord(step->word), step, stackPointer, frame);
}

namespace {

using namespace VMFusedBody;

// The routines of the fused bodies.
constexpr VMStepRoutine kLocalImmediate = &VM_StepRoutineOf<&LocalImmediate>;
constexpr VMStepRoutine kLocalImmediateThenBranch = &VM_StepRoutineOf<&LocalImmediateThenBranch>;
constexpr VMStepRoutine kLocalLocal = &VM_StepRoutineOf<&LocalLocal>;
constexpr VMStepRoutine kArgumentImmediate = &VM_StepRoutineOf<&ArgumentImmediate>;
constexpr VMStepRoutine kStoreElement = &VM_StepRoutineOf<&StoreElement>;
constexpr VMStepRoutine kCombineElement = &VM_StepRoutineOf<&CombineElement>;

// The compare routines, one per comparison (VMCMP_LT .. VMCMP_GT) and, for the branch forms, per
// bt (second) and bf (first).
template <template <uint32_t> class Of>
constexpr VMStepRoutine kByComparison[] = {Of<VMCMP_LT>::routine, Of<VMCMP_LE>::routine, Of<VMCMP_EQ>::routine,
                                           Of<VMCMP_NE>::routine, Of<VMCMP_GE>::routine, Of<VMCMP_GT>::routine};

template <uint32_t C>
struct CompareLocalOf {
    static constexpr VMStepRoutine routine = &VM_StepRoutineOf<&CompareLocal<C>>;
};
template <uint32_t C>
struct CompareArgumentOf {
    static constexpr VMStepRoutine routine = &VM_StepRoutineOf<&CompareArgument<C>>;
};
template <uint32_t C>
struct CompareLocalBranchFalseOf {
    static constexpr VMStepRoutine routine = CompareLocalBranchStep<C, false>;
};
template <uint32_t C>
struct CompareLocalBranchTrueOf {
    static constexpr VMStepRoutine routine = CompareLocalBranchStep<C, true>;
};
template <uint32_t C>
struct CompareArgumentBranchFalseOf {
    static constexpr VMStepRoutine routine = &VM_StepRoutineOf<&CompareArgumentBranch<C, false>>;
};
template <uint32_t C>
struct CompareArgumentBranchTrueOf {
    static constexpr VMStepRoutine routine = &VM_StepRoutineOf<&CompareArgumentBranch<C, true>>;
};

// The compare run's comparison and, for the branch forms, whether bt follows (its first step's
// operand words: the reference, then push.i.i K and set, or push.i N and set, then the branch).
struct CompareShape {
    uint32_t comparison;
    bool onTrue;
};

CompareShape ShapeOf(const VMThreadedStep& step, bool branches)
{
    const bool shortForm = VMInstr_Opcode(step.operand[1]) == VMOP_PUSH_IMMEDIATE;
    const uint32_t set = shortForm ? step.operand[2] : step.operand[3];
    // Only a branch form has its branch word after the set (the recognition saw it there).
    const bool onTrue = branches && VMInstr_Opcode(shortForm ? step.operand[3] : step.operand[4]) == VMOP_BT;
    return {(set >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK, onTrue};
}

// The routine of a compare run, or null for a comparison set does not have (the run then runs as
// its single instructions, which report it).
VMStepRoutine CompareRoutineFor(VMHandler handler, const VMThreadedStep& step)
{
    const bool branches = handler == &VM_FusedCompareLocalBranch || handler == &VM_FusedCompareArgumentBranch;
    const CompareShape shape = ShapeOf(step, branches);
    if (shape.comparison < VMCMP_LT || shape.comparison > VMCMP_GT) {
        return nullptr;
    }
    const uint32_t k = shape.comparison - VMCMP_LT;
    if (handler == &VM_FusedCompareLocal) {
        return kByComparison<CompareLocalOf>[k];
    }
    if (handler == &VM_FusedCompareArgument) {
        return kByComparison<CompareArgumentOf>[k];
    }
    if (handler == &VM_FusedCompareLocalBranch) {
        return shape.onTrue ? kByComparison<CompareLocalBranchTrueOf>[k] : kByComparison<CompareLocalBranchFalseOf>[k];
    }
    if (handler == &VM_FusedCompareArgumentBranch) {
        return shape.onTrue ? kByComparison<CompareArgumentBranchTrueOf>[k]
                            : kByComparison<CompareArgumentBranchFalseOf>[k];
    }
    return nullptr;
}

template <uint32_t C>
struct CounterThenTestFalseOf {
    static constexpr VMStepRoutine routine = &VM_StepRoutineOf<&CounterThenLoopTest<C, false>>;
};
template <uint32_t C>
struct CounterThenTestTrueOf {
    static constexpr VMStepRoutine routine = &VM_StepRoutineOf<&CounterThenLoopTest<C, true>>;
};

// The counter's step whose b (the run's fifth instruction) leads to a fused test of a local: the
// joined routine for the test's comparison and branch, or null. Read from the words, as the test's
// step may not be built yet; the routine checks the test's step again each time it runs.
VMStepRoutine CounterThenTestRoutineFor(const VMThreadedStep& step, int32_t wordsLeft)
{
    // The b's word, counted from the counter's first: push.l.v and pop.v.v take two words each.
    constexpr int32_t kBranchWord = 6;
    const int32_t before = step.offset / 4;
    const int32_t to = kBranchWord + VM_BranchOffset(step.operand[kBranchWord - 1]);
    if (to < -before || to >= wordsLeft) {
        return nullptr;
    }
    const uint32_t* words = step.operand - 1 - before;
    const int32_t wordBytes = (before + wordsLeft) * 4;
    if (VMFused_HandlerFor(words, wordBytes, (before + to) * 4) != &VM_FusedCompareLocalBranch) {
        return nullptr;
    }
    VMThreadedStep test{};
    test.operand = words + before + to + 1;
    const CompareShape shape = ShapeOf(test, true);
    if (shape.comparison < VMCMP_LT || shape.comparison > VMCMP_GT) {
        return nullptr;
    }
    const uint32_t k = shape.comparison - VMCMP_LT;
    return shape.onTrue ? kByComparison<CounterThenTestTrueOf>[k] : kByComparison<CounterThenTestFalseOf>[k];
}

}  // namespace

VMStepRoutine VMFused_StepRoutineFor(const VMThreadedStep& step, int32_t wordsLeft, int32_t wordsChecked)
{
    // A local's step followed by b (the loop's last instruction): the operand words are the run's
    // other four words, then the branch.
    constexpr int32_t kStepThenBranchWords = 7;
    if (step.handler == &VM_FusedLocalImmediate && wordsChecked >= kStepThenBranchWords &&
        VMInstr_Opcode(step.operand[5]) == VMOP_B) {
        VMStepRoutine joined = CounterThenTestRoutineFor(step, wordsLeft);
        return joined != nullptr ? joined : kLocalImmediateThenBranch;
    }
    struct Pair {
        VMHandler handler;
        VMStepRoutine routine;
    };
    static constexpr Pair kRoutines[] = {
        {&VM_FusedLocalImmediate, kLocalImmediate},
        {&VM_FusedLocalLocal, kLocalLocal},
        {&VM_FusedArgumentImmediate, kArgumentImmediate},
        {&VM_FusedStoreElement, kStoreElement},
        {&VM_FusedCombineElement, kCombineElement},
    };
    for (const Pair& pair : kRoutines) {
        if (pair.handler == step.handler) {
            return pair.routine;
        }
    }
    const bool compare = step.handler == &VM_FusedCompareLocal || step.handler == &VM_FusedCompareArgument ||
                         step.handler == &VM_FusedCompareLocalBranch || step.handler == &VM_FusedCompareArgumentBranch;
    if (!compare) {
        return nullptr;
    }
    VMStepRoutine routine = CompareRoutineFor(step.handler, step);
    return routine != nullptr ? routine : &VM_StepTable;
}

bool VMFused_TakesLoopTest(const VMThreadedStep& step)
{
    for (uint32_t k = 0; k <= VMCMP_GT - VMCMP_LT; ++k) {
        if (step.run == kByComparison<CounterThenTestTrueOf>[k] || step.run == kByComparison<CounterThenTestFalseOf>[k]) {
            return true;
        }
    }
    return false;
}

namespace {

// The fast loop's labels of the routines (VMFastLoop.h): the comparison families from their
// first label, in the order of kByComparison.
struct FamilyOps {
    const VMStepRoutine* routines;
    VMFastOp first;
};

constexpr FamilyOps kFamilyOps[] = {
    {kByComparison<CompareLocalOf>, VMFAST_COMPARE_LOCAL_LT},
    {kByComparison<CompareArgumentOf>, VMFAST_COMPARE_ARGUMENT_LT},
    {kByComparison<CompareLocalBranchFalseOf>, VMFAST_COMPARE_LOCAL_BRANCH_FALSE_LT},
    {kByComparison<CompareLocalBranchTrueOf>, VMFAST_COMPARE_LOCAL_BRANCH_TRUE_LT},
    {kByComparison<CompareArgumentBranchFalseOf>, VMFAST_COMPARE_ARGUMENT_BRANCH_FALSE_LT},
    {kByComparison<CompareArgumentBranchTrueOf>, VMFAST_COMPARE_ARGUMENT_BRANCH_TRUE_LT},
    {kByComparison<CounterThenTestFalseOf>, VMFAST_COUNTER_THEN_TEST_FALSE_LT},
    {kByComparison<CounterThenTestTrueOf>, VMFAST_COUNTER_THEN_TEST_TRUE_LT},
};

struct RoutineOp {
    VMStepRoutine routine;
    VMFastOp op;
};

constexpr RoutineOp kRoutineOps[] = {
    {kLocalImmediate, VMFAST_LOCAL_IMMEDIATE},
    {kLocalImmediateThenBranch, VMFAST_LOCAL_IMMEDIATE_THEN_BRANCH},
    {kLocalLocal, VMFAST_LOCAL_LOCAL},
    {kArgumentImmediate, VMFAST_ARGUMENT_IMMEDIATE},
    {kStoreElement, VMFAST_STORE_ELEMENT},
    {kCombineElement, VMFAST_COMBINE_ELEMENT},
};

constexpr int32_t kComparisons = VMCMP_GT - VMCMP_LT + 1;

}  // namespace

uint8_t VMFused_FastOp(VMStepRoutine run)
{
    for (const RoutineOp& entry : kRoutineOps) {
        if (entry.routine == run) {
            return entry.op;
        }
    }
    for (const FamilyOps& family : kFamilyOps) {
        for (int32_t k = 0; k < kComparisons; ++k) {
            if (family.routines[k] == run) {
                return static_cast<uint8_t>(family.first + k);
            }
        }
    }
    return VMFAST_GENERIC;
}
