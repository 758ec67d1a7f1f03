// The fused runs' step routines: each does its run's work in one step when its operands are plain numbers.
//
// Only step routines and what calls them are defined here (see VM_STEP_CONVENTION): the table
// handlers a routine falls back on live elsewhere and run through VM_StepCallOut.
#include "Files/Code/VM/VMFusedHandlers.h"

#include "Files/Code/VM/VMCompare.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMStepRoutines.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Variable/VariableAccess.h"

namespace {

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

// Whether the compare run (its first step at step: the push of the value, the constant, set.i.v)
// holds for a number.
[[gnu::always_inline]] inline bool CompareHolds(double value, const VMThreadedStep* step)
{
    return VM_NumberAgainstInt32Holds(value, CompareConstant(step + 1),
                                      (step[2].word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK);
}

// The comparison pushed as set pushes it; the run's three steps are done.
[[gnu::always_inline]] inline VMNext PushComparison(double value, uint8_t* stackPointer, const VMThreadedStep* step)
{
    return {VMStack_Push(stackPointer, static_cast<int32_t>(CompareHolds(value, step) ? 1 : 0)), step + 3};
}

// A fused branch taken to a target the form could not resolve: the general branch reports it.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION TakeUnresolvedBranch(const VMThreadedStep* branch, uint8_t* stackPointer,
                                                                 VMFrame* frame)
{
    return VM_StepCallOut(&VM_TakeCountedBranch, branch, stackPointer, frame);
}

// The comparison taken by the bt or bf after the run, which is counted as a branch.
[[gnu::always_inline]] inline VMNext BranchOnComparison(double value, uint8_t* stackPointer, const VMThreadedStep* step, VMFrame* frame)
{
    const VMThreadedStep* branch = step + 3;
    const bool take = CompareHolds(value, step) == (VMInstr_Opcode(branch->word) == VMOP_BT);
    if (!take) {
        return VM_StepBranchTo(stackPointer, frame, branch + 1);
    }
    if (branch->target < 0) {
        // A target the form could not resolve: the general branch reports it.
        return TakeUnresolvedBranch(branch, stackPointer, frame);
    }
    return VM_StepBranchTo(stackPointer, frame, frame->form->steps + branch->target);
}

[[gnu::always_inline]] inline double Combine(uint32_t operatorWord, double left, double right)
{
    return VMInstr_Opcode(operatorWord) == VMOP_ADD ? left + right : left - right;
}

// The first instruction alone, through the handler the table holds for it; the run's other
// instructions follow one by one.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION FirstAlone(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return VM_StepCallOut(VM_GetHandlerForWord(step->word), step, stackPointer, frame);
}

// push.l.v A; push.i.i K; add.i.v or sub.i.v; pop.v.v local C.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepLocalImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    RValue* stored = value != nullptr ? ScalarLocal(frame, step + 3) : nullptr;
    if (stored == nullptr) {
        return FirstAlone(step, stackPointer, frame);
    }
    const double immediate = static_cast<int16_t>(step[1].word & VMI_SHORT_MASK);
    *stored = RValue_MakeReal(Combine(step[2].word, value->real, immediate));
    return {stackPointer, step + 4};
}

// push.l.v B; push.l.v A; add.v.v or sub.v.v; pop.v.v local C.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepLocalLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* left = LocalNumber(frame, step);
    const RValue* right = left != nullptr ? LocalNumber(frame, step + 1) : nullptr;
    RValue* stored = right != nullptr ? ScalarLocal(frame, step + 3) : nullptr;
    if (stored == nullptr) {
        return FirstAlone(step, stackPointer, frame);
    }
    *stored = RValue_MakeReal(Combine(step[2].word, left->real, right->real));
    return {stackPointer, step + 4};
}

[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepCompareLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    return value != nullptr ? PushComparison(value->real, stackPointer, step) : FirstAlone(step, stackPointer, frame);
}

[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepCompareArgument(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(frame, *step->operand);
    return value != nullptr ? PushComparison(value->real, stackPointer, step) : FirstAlone(step, stackPointer, frame);
}

[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepCompareLocalBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    return value != nullptr ? BranchOnComparison(value->real, stackPointer, step, frame)
                            : FirstAlone(step, stackPointer, frame);
}

[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepCompareArgumentBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(frame, *step->operand);
    return value != nullptr ? BranchOnComparison(value->real, stackPointer, step, frame)
                            : FirstAlone(step, stackPointer, frame);
}

// push.v argumentN; push.i.i K; add.i.v or sub.i.v: the number is pushed.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepArgumentImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(frame, *step->operand);
    if (value == nullptr) {
        return FirstAlone(step, stackPointer, frame);
    }
    const double immediate = static_cast<int16_t>(step[1].word & VMI_SHORT_MASK);
    return {VMStack_Push(stackPointer, RValue_MakeReal(Combine(step[2].word, value->real, immediate))), step + 3};
}

// push.l.v V; push.l.v I; conv.v.i; pop.v.v local A index: A[I] = V.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepStoreElement(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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
    return FirstAlone(step, stackPointer, frame);
}

// push.l.v S; push.l.v I; conv.v.i; push.v local A index; add.v.v or sub.v.v; pop.v.v local C:
// C = S + A[I].
[[gnu::noinline]] VMNext VM_STEP_CONVENTION StepCombineElement(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* left = LocalNumber(frame, step);
    const RValue* index = left != nullptr ? LocalNumber(frame, step + 1) : nullptr;
    const RValue* element =
        index != nullptr ? VM_ScalarOf(VM_StepLocal(frame, step + 3), Real_ToInt32Truncated(index->real)) : nullptr;
    RValue* stored = element != nullptr && element->Kind() == KIND_NUMBER ? ScalarLocal(frame, step + 5) : nullptr;
    if (stored == nullptr) {
        return FirstAlone(step, stackPointer, frame);
    }
    *stored = RValue_MakeReal(Combine(step[4].word, left->real, element->real));
    // What the element's read starts with (VM_ReadVariable).
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    return {stackPointer, step + 6};
}

}  // namespace

VMStepRoutine VMFused_StepRoutineFor(VMHandler handler)
{
    struct Pair {
        VMHandler handler;
        VMStepRoutine routine;
    };
    static constexpr Pair kRoutines[] = {
        {&VM_FusedLocalImmediate, &StepLocalImmediate},
        {&VM_FusedLocalLocal, &StepLocalLocal},
        {&VM_FusedCompareLocal, &StepCompareLocal},
        {&VM_FusedCompareArgument, &StepCompareArgument},
        {&VM_FusedCompareLocalBranch, &StepCompareLocalBranch},
        {&VM_FusedCompareArgumentBranch, &StepCompareArgumentBranch},
        {&VM_FusedArgumentImmediate, &StepArgumentImmediate},
        {&VM_FusedStoreElement, &StepStoreElement},
        {&VM_FusedCombineElement, &StepCombineElement},
    };
    for (const Pair& pair : kRoutines) {
        if (pair.handler == handler) {
            return pair.routine;
        }
    }
    return nullptr;
}
