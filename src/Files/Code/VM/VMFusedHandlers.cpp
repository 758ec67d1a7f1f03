// The fused handlers of common instruction runs and their recognition when the threaded form is built.
#include "Files/Code/VM/VMFusedHandlers.h"

#include "Files/Code/VM/VMCompare.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMOperand.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMStepRoutines.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Variable/VariableAccess.h"

namespace {

uint8_t OpcodeOf(uint32_t word)
{
    return static_cast<uint8_t>(word >> VMI_OPCODE_SHIFT);
}

uint32_t TypesOf(uint32_t word)
{
    return (word >> VMI_FIRST_TYPE_SHIFT) & 0xFF;
}

constexpr uint32_t Types(uint32_t first, uint32_t second)
{
    return (second << 4) | first;
}

bool IsPushLocal(uint32_t word)
{
    return OpcodeOf(word) == VMOP_PUSH_LOCAL && VMInstr_FirstType(word) == VMTYPE_VARIABLE;
}

bool IsPushShortInt(uint32_t word)
{
    return OpcodeOf(word) == VMOP_PUSH_IMMEDIATE && VMInstr_FirstType(word) == VMTYPE_INT32;
}

bool IsPushLongInt(uint32_t word)
{
    return OpcodeOf(word) == VMOP_PUSH && VMInstr_FirstType(word) == VMTYPE_INT32;
}

bool IsAddOrSub(uint32_t word, uint32_t types)
{
    return (OpcodeOf(word) == VMOP_ADD || OpcodeOf(word) == VMOP_SUB) && TypesOf(word) == types &&
           (word & VMI_SHORT_MASK) == 0;
}

// pop.v.v into a local with scope and no index in the reference: the store VM_PopToLocal makes.
bool IsStoreLocal(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kPlain = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD;
    return OpcodeOf(word) == VMOP_POP && TypesOf(word) == Types(VMTYPE_VARIABLE, VMTYPE_VARIABLE) &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL &&
           (reference & (kPlain | VMREF_INSTANCE_SCOPE)) == kPlain;
}

// push.v of "argument0" .. "argument15": scope -15 in the word, no index, nothing else.
bool IsPushArgument(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE | VMREF_NO_INDEX;
    return OpcodeOf(word) == VMOP_PUSH && VMInstr_FirstType(word) == VMTYPE_VARIABLE &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_ARGUMENTS &&
           (reference & kBits) == (VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX);
}

// The compare run after a first push (at[0], its reference at[1]): push.i.i K or push.i N, then set.i.v.
bool IsCompareRest(const uint32_t* at, int32_t left)
{
    const bool setAfterShort = left >= 4 && IsPushShortInt(at[2]) && OpcodeOf(at[3]) == VMOP_SET;
    const bool setAfterLong = left >= 5 && IsPushLongInt(at[2]) && OpcodeOf(at[4]) == VMOP_SET;
    const uint32_t setWord = setAfterShort ? at[3] : setAfterLong ? at[4] : 0;
    return (setAfterShort || setAfterLong) && TypesOf(setWord) == Types(VMTYPE_INT32, VMTYPE_VARIABLE);
}

// conv.v.i: a variable's number truncated to an index.
bool IsConvertToInt(uint32_t word)
{
    return OpcodeOf(word) == VMOP_CONV && TypesOf(word) == Types(VMTYPE_VARIABLE, VMTYPE_INT32) &&
           ((word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK) == 0;
}

// pop.v.v into an element of a local: scope in the word, the index popped.
bool IsStoreLocalElement(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kBits = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE;
    return OpcodeOf(word) == VMOP_POP && TypesOf(word) == Types(VMTYPE_VARIABLE, VMTYPE_VARIABLE) &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL && (reference & kBits) == VMREF_SCOPE_IN_WORD;
}

// push.v of an element of a local: scope in the word, the index popped, not for writing.
bool IsPushLocalElement(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kBits = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE;
    return OpcodeOf(word) == VMOP_PUSH && VMInstr_FirstType(word) == VMTYPE_VARIABLE &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL && (reference & kBits) == VMREF_SCOPE_IN_WORD;
}

bool IsConditionalBranch(uint32_t word)
{
    return OpcodeOf(word) == VMOP_BT || OpcodeOf(word) == VMOP_BF;
}

// Whether bt or bf follows the compare run that starts at at[0].
bool BranchFollowsCompare(const uint32_t* at, int32_t left)
{
    const int32_t branchAt = IsPushShortInt(at[2]) ? 4 : 5;
    return left > branchAt && IsConditionalBranch(at[branchAt]);
}

int32_t IdOf(uint32_t reference)
{
    return static_cast<int32_t>(reference & VMREF_ID_MASK);
}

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
const RValue* ArgumentNumber(uint32_t reference)
{
    const int32_t base = VM_ArgumentBaseId();
    // "argument" itself (base + 1) takes its number from an index; "argument0" is base + 2.
    const int32_t k = IdOf(reference) - base - 2;
    const RValue* arguments = VM_CurrentArguments();
    if (base < 0 || arguments == nullptr || k < 0 || k >= VM_CurrentArgumentCount() ||
        arguments[k].Kind() != KIND_NUMBER) {
        return nullptr;
    }
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    return &arguments[k];
}

// The integer constant a compare run's second step pushes: push.i.i K in its word, or push.i N.
int32_t CompareConstant(const VMThreadedStep* push)
{
    return OpcodeOf(push->word) == VMOP_PUSH_IMMEDIATE ? static_cast<int16_t>(push->word & VMI_SHORT_MASK)
                                                         : static_cast<int32_t>(*push->operand);
}

// Whether the compare run (its first step at step: the push of the value, the constant, set.i.v)
// holds for a number.
bool CompareHolds(double value, const VMThreadedStep* step)
{
    return VM_NumberAgainstInt32Holds(value, CompareConstant(step + 1),
                                      (step[2].word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK);
}

// The comparison pushed as set pushes it; the run's three steps are done.
VMNext PushComparison(double value, uint8_t* stackPointer, const VMThreadedStep* step)
{
    return {VMStack_Push(stackPointer, static_cast<int32_t>(CompareHolds(value, step) ? 1 : 0)), step + 3};
}

// The counted branch taken to a target the form could not resolve, as a handler.
uint8_t* TakeUnresolvedBranch(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    VM_CountedBranch(word, frame, true);
    return stackPointer;
}

// The comparison taken by the bt or bf after the run, which is counted as a branch.
VMNext BranchOnComparison(double value, uint8_t* stackPointer, const VMThreadedStep* step, VMFrame* frame)
{
    const VMThreadedStep* branch = step + 3;
    const bool take = CompareHolds(value, step) == (OpcodeOf(branch->word) == VMOP_BT);
    if (!take) {
        return {stackPointer, VM_CountBranchTo(frame, branch + 1)};
    }
    if (branch->target < 0) {
        // A target the form could not resolve: the general branch reports it.
        return VM_StepCallOut(&TakeUnresolvedBranch, branch, stackPointer, frame);
    }
    return {stackPointer, VM_CountBranchTo(frame, frame->form->steps + branch->target)};
}

double Combine(uint32_t operatorWord, double left, double right)
{
    return OpcodeOf(operatorWord) == VMOP_ADD ? left + right : left - right;
}

// The first instruction alone, through the handler the table holds for it; the run's other
// instructions follow one by one.
[[gnu::noinline]] VMNext FirstAlone(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return VM_StepCallOut(VM_GetHandlerForWord(step->word), step, stackPointer, frame);
}

// push.l.v A; push.i.i K; add.i.v or sub.i.v; pop.v.v local C.
VMNext VM_STEP_CONVENTION StepLocalImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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
VMNext VM_STEP_CONVENTION StepLocalLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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

VMNext VM_STEP_CONVENTION StepCompareLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    return value != nullptr ? PushComparison(value->real, stackPointer, step) : FirstAlone(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION StepCompareArgument(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(*step->operand);
    return value != nullptr ? PushComparison(value->real, stackPointer, step) : FirstAlone(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION StepCompareLocalBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = LocalNumber(frame, step);
    return value != nullptr ? BranchOnComparison(value->real, stackPointer, step, frame)
                            : FirstAlone(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION StepCompareArgumentBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(*step->operand);
    return value != nullptr ? BranchOnComparison(value->real, stackPointer, step, frame)
                            : FirstAlone(step, stackPointer, frame);
}

// push.v argumentN; push.i.i K; add.i.v or sub.i.v: the number is pushed.
VMNext VM_STEP_CONVENTION StepArgumentImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(*step->operand);
    if (value == nullptr) {
        return FirstAlone(step, stackPointer, frame);
    }
    const double immediate = static_cast<int16_t>(step[1].word & VMI_SHORT_MASK);
    return {VMStack_Push(stackPointer, RValue_MakeReal(Combine(step[2].word, value->real, immediate))), step + 3};
}

// push.l.v V; push.l.v I; conv.v.i; pop.v.v local A index: A[I] = V.
VMNext VM_STEP_CONVENTION StepStoreElement(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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
VMNext VM_STEP_CONVENTION StepCombineElement(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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

// A fused handler as the table's handlers are called (the threaded loop has made its step the
// current one): the routine's work, with the frame's next step set to where it goes on.
template <VMStepRoutine Routine>
uint8_t* AsHandler(uint8_t* stackPointer, VMFrame* frame)
{
    const VMNext next = Routine(frame->current, stackPointer, frame);
    frame->next = next.step;
    return next.stackPointer;
}

}  // namespace

VMHandler VMFused_HandlerFor(const uint32_t* words, int32_t wordBytes, int32_t offset)
{
    const int32_t left = (wordBytes - offset) / 4;
    const uint32_t* at = words + offset / 4;
    if (left < 4 || (at[0] & VMI_OPERAND_FLAG) == 0) {
        return nullptr;
    }
    if (IsPushArgument(at[0], at[1])) {
        if (IsCompareRest(at, left)) {
            return BranchFollowsCompare(at, left) ? &VM_FusedCompareArgumentBranch : &VM_FusedCompareArgument;
        }
        return IsPushShortInt(at[2]) && IsAddOrSub(at[3], Types(VMTYPE_INT32, VMTYPE_VARIABLE)) ? &VM_FusedArgumentImmediate
                                                                                                  : nullptr;
    }
    if (!IsPushLocal(at[0])) {
        return nullptr;
    }
    // at[1] is push.l.v's operand; the second instruction starts at at[2].
    if (left >= 6 && IsPushShortInt(at[2]) && IsAddOrSub(at[3], Types(VMTYPE_INT32, VMTYPE_VARIABLE)) &&
        IsStoreLocal(at[4], at[5])) {
        return &VM_FusedLocalImmediate;
    }
    if (left >= 7 && IsPushLocal(at[2]) && IsAddOrSub(at[4], Types(VMTYPE_VARIABLE, VMTYPE_VARIABLE)) &&
        IsStoreLocal(at[5], at[6])) {
        return &VM_FusedLocalLocal;
    }
    // at[2] push.l.v I, at[3] its reference, at[4] conv.v.i, then the element's store or read.
    const bool indexed = left >= 7 && IsPushLocal(at[2]) && IsConvertToInt(at[4]);
    if (indexed && IsStoreLocalElement(at[5], at[6])) {
        return &VM_FusedStoreElement;
    }
    if (indexed && left >= 10 && IsPushLocalElement(at[5], at[6]) &&
        IsAddOrSub(at[7], Types(VMTYPE_VARIABLE, VMTYPE_VARIABLE)) && IsStoreLocal(at[8], at[9])) {
        return &VM_FusedCombineElement;
    }
    if (!IsCompareRest(at, left)) {
        return nullptr;
    }
    return BranchFollowsCompare(at, left) ? &VM_FusedCompareLocalBranch : &VM_FusedCompareLocal;
}

uint8_t* VM_FusedLocalImmediate(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepLocalImmediate>(stackPointer, frame);
}

uint8_t* VM_FusedLocalLocal(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepLocalLocal>(stackPointer, frame);
}

uint8_t* VM_FusedCompareLocal(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepCompareLocal>(stackPointer, frame);
}

uint8_t* VM_FusedCompareArgument(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepCompareArgument>(stackPointer, frame);
}

uint8_t* VM_FusedCompareLocalBranch(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepCompareLocalBranch>(stackPointer, frame);
}

uint8_t* VM_FusedCompareArgumentBranch(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepCompareArgumentBranch>(stackPointer, frame);
}

uint8_t* VM_FusedArgumentImmediate(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepArgumentImmediate>(stackPointer, frame);
}

uint8_t* VM_FusedStoreElement(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepStoreElement>(stackPointer, frame);
}

uint8_t* VM_FusedCombineElement(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return AsHandler<&StepCombineElement>(stackPointer, frame);
}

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
