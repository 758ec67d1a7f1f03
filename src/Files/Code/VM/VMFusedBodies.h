// The fused runs' step routines as inline bodies: the routines of VMFusedSteps.cpp run them, and the fast loop runs them in place.
//
// As in VMStepBodies.h, a routine and the fast loop's label run the same body; only sources that
// define step routines include this. Each body does its run's work in one step when its operands
// are plain numbers, else runs the run's first instruction alone (VM_FusedFirstAlone).
#pragma once

#include "Files/Code/VM/VMCompare.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMStepBodies.h"
#include "Files/Code/VM/VMStepRoutines.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Variable/VariableAccess.h"

#include <cstdint>

// The first instruction of a run alone, through the handler the table holds for it; the run's
// other instructions follow one by one.
VMNext VM_STEP_CONVENTION VM_FusedFirstAlone(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
// A fused branch taken to a target the form could not resolve: the general branch reports it.
VMNext VM_STEP_CONVENTION VM_FusedTakeUnresolvedBranch(const VMThreadedStep* branch, uint8_t* stackPointer,
                                                       VMFrame* frame);

namespace VMFusedBody {

#define VM_FUSED_BODY [[gnu::always_inline]] inline VMNext VM_STEP_CONVENTION

// A number held by the local slot a step names, or null (the call's locals are not in slots, the
// local holds something else or was never written).
[[gnu::always_inline]] inline const RValue* LocalNumber(const VMFrame* frame, const VMThreadedStep* step)
{
    const RValue* value = VM_StepLocal(frame, step);
    return value != nullptr && value->Kind() == KIND_NUMBER ? value : nullptr;
}

// The scalar local slot a step names for a store, or null.
[[gnu::always_inline]] inline RValue* ScalarLocal(const VMFrame* frame, const VMThreadedStep* step)
{
    RValue* value = VM_StepLocal(frame, step);
    return value != nullptr && value->IsScalar() ? value : nullptr;
}

// A number held by argument k of the running call ("argumentK"), or null; as the push reads it, the
// variable-access flags are cleared.
[[gnu::always_inline]] inline const RValue* ArgumentNumber(const VMFrame* frame, uint32_t reference)
{
    const int32_t base = VM_KnownArgumentBaseId();
    // "argument" itself (base + 1) takes its number from an index; "argument0" is base + 2.
    const int32_t k = static_cast<int32_t>(reference & VMREF_ID_MASK) - base - 2;
    const RValue* arguments = frame->arguments;
    if (base < 0 || arguments == nullptr || k < 0 || k >= frame->argumentCount || arguments[k].Kind() != KIND_NUMBER) {
        return nullptr;
    }
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    return &arguments[k];
}

// The integer constant a compare run's second step pushes: push.i.i K in its word, or push.i N.
[[gnu::always_inline]] inline int32_t CompareConstant(const VMThreadedStep* push)
{
    return VMInstr_Opcode(push->word) == VMOP_PUSH_IMMEDIATE ? static_cast<int16_t>(push->word & VMI_SHORT_MASK)
                                                         : static_cast<int32_t>(*push->operand);
}

// Whether a number compares with an integer as Comparison asks, by the rule of
// VM_NumberAgainstInt32Holds (equal within the epsilon; nothing holds for NaN), one comparison
// written out for each.
template <uint32_t Comparison>
[[gnu::always_inline]] inline bool Holds(double left, int32_t right)
{
    const double difference = left - static_cast<double>(right);
    const double epsilon = g_MathEpsilon;
    if constexpr (Comparison == VMCMP_LT) {
        return difference < -epsilon;
    } else if constexpr (Comparison == VMCMP_LE) {
        return difference <= epsilon;
    } else if constexpr (Comparison == VMCMP_EQ) {
        return difference >= -epsilon && difference <= epsilon;
    } else if constexpr (Comparison == VMCMP_NE) {
        return difference < -epsilon || difference > epsilon;
    } else if constexpr (Comparison == VMCMP_GE) {
        return difference >= -epsilon;
    } else {
        static_assert(Comparison == VMCMP_GT, "a comparison of set");
        return difference > epsilon;
    }
}

// The comparison pushed as set pushes it; the run's three steps are done.
template <uint32_t Comparison>
[[gnu::always_inline]] inline VMNext PushComparison(double value, uint8_t* stackPointer, const VMThreadedStep* step)
{
    const bool holds = Holds<Comparison>(value, CompareConstant(step + 1));
    return {VMStack_Push(stackPointer, static_cast<int32_t>(holds ? 1 : 0)), step + 3};
}

// The comparison taken by the bt (OnTrue) or bf after the run, which is counted as a branch.
template <uint32_t Comparison, bool OnTrue>
[[gnu::always_inline]] inline VMNext BranchOnComparison(double value, uint8_t* stackPointer, const VMThreadedStep* step,
                                                        VMFrame* frame)
{
    const VMThreadedStep* branch = step + 3;
    if (Holds<Comparison>(value, CompareConstant(step + 1)) != OnTrue) {
        return VM_StepBranchTo(stackPointer, frame, branch + 1);
    }
    if (branch->target < 0) {
        // A target the form could not resolve: the general branch reports it.
        return VM_FusedTakeUnresolvedBranch(branch, stackPointer, frame);
    }
    return VM_StepBranchTo(stackPointer, frame, frame->form->steps + branch->target);
}

[[gnu::always_inline]] inline double Combine(uint32_t operatorWord, double left, double right)
{
    return VMInstr_Opcode(operatorWord) == VMOP_ADD ? left + right : left - right;
}

// push.l.v A; push.i.i K; add.i.v or sub.i.v; pop.v.v local C.
VM_FUSED_BODY LocalImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    RValue* stored = value != nullptr ? ScalarLocal(frame, step + 3) : nullptr;
    if (stored == nullptr) {
        return VM_FusedFirstAlone(step, stackPointer, frame);
    }
    const double immediate = static_cast<int16_t>(step[1].word & VMI_SHORT_MASK);
    *stored = RValue_MakeReal(Combine(step[2].word, value->real, immediate));
    return {stackPointer, step + 4};
}

// A local counter's step (push.l.v A; push.i.i K; add.i.v or sub.i.v; pop.v.v local C) done when
// both locals are in slots and plain: the slot stored (a number now), or null with nothing changed.
[[gnu::always_inline]] inline RValue* StoreCounter(const VMThreadedStep* step, VMFrame* frame)
{
    RValue* value = VM_StepLocal(frame, step);
    if (value == nullptr || value->Kind() != KIND_NUMBER) {
        return nullptr;
    }
    // The usual counter (C is A) stores over the number it read.
    RValue* stored = step[3].local == step->local ? value : ScalarLocal(frame, step + 3);
    if (stored == nullptr) {
        return nullptr;
    }
    const double immediate = static_cast<int16_t>(step[1].word & VMI_SHORT_MASK);
    *stored = RValue_MakeReal(Combine(step[2].word, value->real, immediate));
    return stored;
}

// The same run followed by b: the branch (counted) is taken at once.
VM_FUSED_BODY LocalImmediateThenBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (StoreCounter(step, frame) == nullptr) {
        return VM_FusedFirstAlone(step, stackPointer, frame);
    }
    const VMThreadedStep* branch = step + 4;
    if (branch->target < 0) {
        return {stackPointer, branch};  // the branch's own step reports the jump
    }
    return VM_StepBranchTo(stackPointer, frame, frame->form->steps + branch->target);
}

// push.l.v B; push.l.v A; add.v.v or sub.v.v; pop.v.v local C.
VM_FUSED_BODY LocalLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* left = LocalNumber(frame, step);
    const RValue* right = left != nullptr ? LocalNumber(frame, step + 1) : nullptr;
    RValue* stored = right != nullptr ? ScalarLocal(frame, step + 3) : nullptr;
    if (stored == nullptr) {
        return VM_FusedFirstAlone(step, stackPointer, frame);
    }
    *stored = RValue_MakeReal(Combine(step[2].word, left->real, right->real));
    return {stackPointer, step + 4};
}

template <uint32_t Comparison>
VM_FUSED_BODY CompareLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    return value != nullptr ? PushComparison<Comparison>(value->real, stackPointer, step)
                            : VM_FusedFirstAlone(step, stackPointer, frame);
}

template <uint32_t Comparison>
VM_FUSED_BODY CompareArgument(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(frame, *step->operand);
    return value != nullptr ? PushComparison<Comparison>(value->real, stackPointer, step)
                            : VM_FusedFirstAlone(step, stackPointer, frame);
}

template <uint32_t Comparison, bool OnTrue>
VM_FUSED_BODY CompareLocalBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    return value != nullptr ? BranchOnComparison<Comparison, OnTrue>(value->real, stackPointer, step, frame)
                            : VM_FusedFirstAlone(step, stackPointer, frame);
}

template <uint32_t Comparison, bool OnTrue>
VM_FUSED_BODY CompareArgumentBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(frame, *step->operand);
    return value != nullptr ? BranchOnComparison<Comparison, OnTrue>(value->real, stackPointer, step, frame)
                            : VM_FusedFirstAlone(step, stackPointer, frame);
}

// The loop's body after its test, the test's branch counted: its first step runs at once, as the
// threaded loop would run it (the stack has not moved since the loop checked it for this step, so
// only the body step's need is checked again), unless the window is to be served or the step is
// a counter's step (which may join a test in turn: the steps chain no further than one).
[[gnu::always_inline]] inline VMNext EnterLoopBody(uint8_t* stackPointer, VMFrame* frame, const VMThreadedStep* body)
{
    if ((++g_VMBranchCount & (VM_MESSAGE_PUMP_INTERVAL - 1)) == 0) [[unlikely]] {
        return VM_StepPumpThenGo(stackPointer, frame, body);
    }
    if (body->need > frame->floor - stackPointer || body->handler == &VM_FusedLocalImmediate) [[unlikely]] {
        return {stackPointer, body};
    }
    frame->current = body;
    return body->run(body, stackPointer, frame);
}

// The routine of a fused test of a local taken by bt or bf: the loop test a counter's step joins
// while the test's step still has this routine.
template <uint32_t Comparison, bool OnTrue>
constexpr VMStepRoutine CompareLocalBranchStep = &VM_StepRoutineOf<&CompareLocalBranch<Comparison, OnTrue>>;

// The loop test a counter's b leads to (test: the step there), taken in the b's own step as the
// test's step takes it, while that step is still the fused test this routine was chosen for (a
// break word in the test's run gives it another routine) and its local holds a number; otherwise
// the loop goes on at the test's step.
// The counter's slot (counterLocal, holding counter) is the test's in the usual loop.
template <uint32_t Comparison, bool OnTrue>
[[gnu::always_inline]] inline VMNext TakeLoopTest(uint8_t* stackPointer, VMFrame* frame, const VMThreadedStep* test,
                                                  int32_t counterLocal, const RValue* counter)
{
    constexpr VMStepRoutine kTest = CompareLocalBranchStep<Comparison, OnTrue>;
    const RValue* value = test->run != kTest ? nullptr : test->local == counterLocal ? counter : LocalNumber(frame, test);
    // A test branch the form could not resolve is reported by the test's own step.
    if (value == nullptr || test[3].target < 0) [[unlikely]] {
        return {stackPointer, test};
    }
    if (Holds<Comparison>(value->real, CompareConstant(test + 1)) == OnTrue) {
        return VM_StepBranchTo(stackPointer, frame, frame->form->steps + test[3].target);  // the loop ends
    }
    return EnterLoopBody(stackPointer, frame, test + 4);
}

// A local counter's step followed by b back to the loop's test, a fused test of a local taken by bt
// or bf: the iteration's last step also runs the test. The b is counted (and the window served) as
// b is, the test's branch as its own.
template <uint32_t Comparison, bool OnTrue>
VM_FUSED_BODY CounterThenLoopTest(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* counter = StoreCounter(step, frame);
    if (counter == nullptr) {
        return VM_FusedFirstAlone(step, stackPointer, frame);
    }
    const VMThreadedStep* branch = step + 4;
    if (branch->target < 0) {
        return {stackPointer, branch};  // the branch's own step reports the jump
    }
    const VMThreadedStep* test = frame->form->steps + branch->target;
    if ((++g_VMBranchCount & (VM_MESSAGE_PUMP_INTERVAL - 1)) == 0) [[unlikely]] {
        return VM_StepPumpThenGo(stackPointer, frame, test);
    }
    return TakeLoopTest<Comparison, OnTrue>(stackPointer, frame, test, step[3].local, counter);
}

// push.v argumentN; push.i.i K; add.i.v or sub.i.v: the number is pushed.
VM_FUSED_BODY ArgumentImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(frame, *step->operand);
    if (value == nullptr) {
        return VM_FusedFirstAlone(step, stackPointer, frame);
    }
    const double immediate = static_cast<int16_t>(step[1].word & VMI_SHORT_MASK);
    return {VMStack_Push(stackPointer, RValue_MakeReal(Combine(step[2].word, value->real, immediate))), step + 3};
}

// push.l.v V; push.l.v I; conv.v.i; pop.v.v local A index: A[I] = V.
VM_FUSED_BODY StoreElement(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    const RValue* index = value != nullptr ? LocalNumber(frame, step + 1) : nullptr;
    RValue* array = index != nullptr ? VM_StepLocal(frame, step + 3) : nullptr;
    if (array != nullptr) {
        RValue stored = *value;
        if ((*step[3].operand & VMREF_FOR_WRITE) != 0) {
            stored.flags &= ~VMREF_CLEARED_VALUE_FLAG;
        }
        if (VM_StoreScalarInto(array, Real_ToInt32Truncated(index->real), &stored)) {
            return {stackPointer, step + 4};
        }
    }
    return VM_FusedFirstAlone(step, stackPointer, frame);
}

// push.l.v S; push.l.v I; conv.v.i; push.v local A index; add.v.v or sub.v.v; pop.v.v local C:
// C = S + A[I].
VM_FUSED_BODY CombineElement(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* left = LocalNumber(frame, step);
    const RValue* index = left != nullptr ? LocalNumber(frame, step + 1) : nullptr;
    const RValue* element =
        index != nullptr ? VM_ScalarOf(VM_StepLocal(frame, step + 3), Real_ToInt32Truncated(index->real)) : nullptr;
    RValue* stored = element != nullptr && element->Kind() == KIND_NUMBER ? ScalarLocal(frame, step + 5) : nullptr;
    if (stored == nullptr) {
        return VM_FusedFirstAlone(step, stackPointer, frame);
    }
    *stored = RValue_MakeReal(Combine(step[4].word, left->real, element->real));
    // What the element's read starts with (VM_ReadVariable).
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    return {stackPointer, step + 6};
}

#undef VM_FUSED_BODY

}  // namespace VMFusedBody
