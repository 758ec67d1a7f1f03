// The fused handlers of common instruction runs and their recognition when the threaded form is built.
#include "Files/Code/VM/VMFusedHandlers.h"

#include "Files/Code/VM/VMCompare.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMOperand.h"
#include "Files/Code/VM/VMStack.h"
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

// The frame's local-slot cache when it may be trusted for the running locals object, checked once
// for a whole run; null sends the run to its first instruction alone (which fills the cache).
[[gnu::always_inline]] inline const VMLocalSlots* TrustedSlots(const VMFrame* frame)
{
    const KVObjectBase* locals = frame->locals;
    return locals != nullptr && locals->slotCount > 0 && frame->localSlots.TrustedFor(locals) ? &frame->localSlots
                                                                                                : nullptr;
}

// A number held by a local the trusted cache knows, or null.
[[gnu::always_inline]] inline const RValue* LocalNumber(const VMLocalSlots* slots, uint32_t reference)
{
    const RValue* value = slots != nullptr ? slots->Entry(IdOf(reference)) : nullptr;
    return value != nullptr && value->Kind() == KIND_NUMBER ? value : nullptr;
}

// Stores a number over a scalar local the trusted cache knows; false (nothing changed) otherwise.
[[gnu::always_inline]] inline bool StoreLocalNumber(const VMLocalSlots* slots, uint32_t reference, double number)
{
    RValue* variable = slots->Entry(IdOf(reference));
    if (variable == nullptr || !variable->IsScalar()) {
        return false;
    }
    *variable = RValue_MakeReal(number);
    return true;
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

// Whether the compare run holds for a number (the run's integer constant on the right); the next
// step moves past the run's set.
bool CompareAndSkip(double value, const uint32_t* operand, VMFrame* frame)
{
    // operand: [the first push's reference] then push.i.i K and set, or push.i [N] and set
    const bool shortForm = OpcodeOf(operand[1]) == VMOP_PUSH_IMMEDIATE;
    const int32_t right =
        shortForm ? static_cast<int16_t>(operand[1] & VMI_SHORT_MASK) : static_cast<int32_t>(operand[2]);
    const uint32_t setWord = shortForm ? operand[2] : operand[3];
    frame->SkipSteps(2);
    return VM_NumberAgainstInt32Holds(value, right, (setWord >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK);
}

// The comparison pushed as set pushes it.
uint8_t* PushComparison(double value, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    return VMStack_Push(stackPointer, static_cast<int32_t>(CompareAndSkip(value, operand, frame) ? 1 : 0));
}

// The comparison taken by the bt or bf after the run, which is counted as a branch.
uint8_t* BranchOnComparison(double value, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const bool holds = CompareAndSkip(value, operand, frame);
    const uint32_t branchWord = OpcodeOf(operand[1]) == VMOP_PUSH_IMMEDIATE ? operand[3] : operand[4];
    frame->SkipSteps(1);
    VM_CountedBranch(branchWord, frame, holds == (OpcodeOf(branchWord) == VMOP_BT));
    return stackPointer;
}

double Combine(uint32_t operatorWord, double left, double right)
{
    return OpcodeOf(operatorWord) == VMOP_ADD ? left + right : left - right;
}

// The first instruction alone, through the handler the table holds for it.
uint8_t* FirstAlone(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    return VM_GetHandlerForWord(word)(word, stackPointer, operand, frame);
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

uint8_t* VM_FusedLocalImmediate(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [A's reference] [push.i.i K] [add or sub] [pop.v.v] [C's reference]
    const VMLocalSlots* slots = TrustedSlots(frame);
    const RValue* value = LocalNumber(slots, operand[0]);
    if (value != nullptr) {
        const double immediate = static_cast<int16_t>(operand[1] & VMI_SHORT_MASK);
        if (StoreLocalNumber(slots, operand[4], Combine(operand[2], value->real, immediate))) {
            frame->SkipSteps(3);
            return stackPointer;
        }
    }
    return FirstAlone(word, stackPointer, operand, frame);
}

uint8_t* VM_FusedLocalLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [B's reference] [push.l.v] [A's reference] [add or sub] [pop.v.v] [C's reference]
    const VMLocalSlots* slots = TrustedSlots(frame);
    const RValue* left = LocalNumber(slots, operand[0]);
    const RValue* right = left != nullptr ? LocalNumber(slots, operand[2]) : nullptr;
    if (right != nullptr) {
        if (StoreLocalNumber(slots, operand[5], Combine(operand[3], left->real, right->real))) {
            frame->SkipSteps(3);
            return stackPointer;
        }
    }
    return FirstAlone(word, stackPointer, operand, frame);
}

uint8_t* VM_FusedCompareLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const RValue* value = LocalNumber(TrustedSlots(frame), operand[0]);
    if (value == nullptr) {
        return FirstAlone(word, stackPointer, operand, frame);
    }
    return PushComparison(value->real, stackPointer, operand, frame);
}

uint8_t* VM_FusedCompareArgument(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(operand[0]);
    if (value == nullptr) {
        return FirstAlone(word, stackPointer, operand, frame);
    }
    return PushComparison(value->real, stackPointer, operand, frame);
}

uint8_t* VM_FusedCompareLocalBranch(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const RValue* value = LocalNumber(TrustedSlots(frame), operand[0]);
    if (value == nullptr) {
        return FirstAlone(word, stackPointer, operand, frame);
    }
    return BranchOnComparison(value->real, stackPointer, operand, frame);
}

uint8_t* VM_FusedCompareArgumentBranch(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const RValue* value = ArgumentNumber(operand[0]);
    if (value == nullptr) {
        return FirstAlone(word, stackPointer, operand, frame);
    }
    return BranchOnComparison(value->real, stackPointer, operand, frame);
}

uint8_t* VM_FusedArgumentImmediate(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [the argument's reference] [push.i.i K] [add or sub]
    const RValue* value = ArgumentNumber(operand[0]);
    if (value == nullptr) {
        return FirstAlone(word, stackPointer, operand, frame);
    }
    const double immediate = static_cast<int16_t>(operand[1] & VMI_SHORT_MASK);
    frame->SkipSteps(2);
    return VMStack_Push(stackPointer, RValue_MakeReal(Combine(operand[2], value->real, immediate)));
}

uint8_t* VM_FusedStoreElement(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [V's reference] [push.l.v] [I's reference] [conv.v.i] [pop.v.v] [A's reference]
    const VMLocalSlots* slots = TrustedSlots(frame);
    const RValue* value = LocalNumber(slots, operand[0]);
    const RValue* index = value != nullptr ? LocalNumber(slots, operand[2]) : nullptr;
    if (index != nullptr) {
        RValue stored = *value;
        if ((operand[5] & VMREF_FOR_WRITE) != 0) {
            stored.flags &= ~VMREF_CLEARED_VALUE_FLAG;
        }
        if (VM_StoreLocalScalar(frame, IdOf(operand[5]), Real_ToInt32Truncated(index->real), &stored)) {
            frame->SkipSteps(3);
            return stackPointer;
        }
    }
    return FirstAlone(word, stackPointer, operand, frame);
}

uint8_t* VM_FusedCombineElement(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [S's reference] [push.l.v] [I's reference] [conv.v.i] [push.v] [A's reference]
    //          [add or sub] [pop.v.v] [C's reference]
    const VMLocalSlots* slots = TrustedSlots(frame);
    const RValue* left = LocalNumber(slots, operand[0]);
    const RValue* index = left != nullptr ? LocalNumber(slots, operand[2]) : nullptr;
    const RValue* element =
        index != nullptr ? VM_LocalScalar(frame, IdOf(operand[5]), Real_ToInt32Truncated(index->real)) : nullptr;
    if (element != nullptr && element->Kind() == KIND_NUMBER) {
        if (StoreLocalNumber(slots, operand[8], Combine(operand[6], left->real, element->real))) {
            // What the element's read starts with (VM_ReadVariable).
            g_VariableTargetNotFound = false;
            g_ArrayIndexError.pending = false;
            frame->SkipSteps(5);
            return stackPointer;
        }
    }
    return FirstAlone(word, stackPointer, operand, frame);
}
