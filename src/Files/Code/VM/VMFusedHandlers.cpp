// The recognition of common instruction runs when the threaded form is built, and the fused handlers that stand for them in the handler array.
#include "Files/Code/VM/VMFusedHandlers.h"

#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"

namespace {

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
    return VMInstr_Opcode(word) == VMOP_PUSH_LOCAL && VMInstr_FirstType(word) == VMTYPE_VARIABLE;
}

bool IsPushShortInt(uint32_t word)
{
    return VMInstr_Opcode(word) == VMOP_PUSH_IMMEDIATE && VMInstr_FirstType(word) == VMTYPE_INT32;
}

bool IsPushLongInt(uint32_t word)
{
    return VMInstr_Opcode(word) == VMOP_PUSH && VMInstr_FirstType(word) == VMTYPE_INT32;
}

bool IsAddOrSub(uint32_t word, uint32_t types)
{
    return (VMInstr_Opcode(word) == VMOP_ADD || VMInstr_Opcode(word) == VMOP_SUB) && TypesOf(word) == types &&
           (word & VMI_SHORT_MASK) == 0;
}

// pop.v.v into a local with scope and no index in the reference: the store VM_PopToLocal makes.
bool IsStoreLocal(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kPlain = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD;
    return VMInstr_Opcode(word) == VMOP_POP && TypesOf(word) == Types(VMTYPE_VARIABLE, VMTYPE_VARIABLE) &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL &&
           (reference & (kPlain | VMREF_INSTANCE_SCOPE)) == kPlain;
}

// push.v of "argument0" .. "argument15": scope -15 in the word, no index, nothing else.
bool IsPushArgument(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE | VMREF_NO_INDEX;
    return VMInstr_Opcode(word) == VMOP_PUSH && VMInstr_FirstType(word) == VMTYPE_VARIABLE &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_ARGUMENTS &&
           (reference & kBits) == (VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX);
}

// The compare run after a first push (at[0], its reference at[1]): push.i.i K or push.i N, then set.i.v
// with one of its six comparisons (a run with any other kind runs as its single instructions: its
// routine has no comparison to make).
bool IsCompareRest(const uint32_t* at, int32_t left)
{
    const bool setAfterShort = left >= 4 && IsPushShortInt(at[2]) && VMInstr_Opcode(at[3]) == VMOP_SET;
    const bool setAfterLong = left >= 5 && IsPushLongInt(at[2]) && VMInstr_Opcode(at[4]) == VMOP_SET;
    const uint32_t setWord = setAfterShort ? at[3] : setAfterLong ? at[4] : 0;
    const uint32_t comparison = (setWord >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK;
    return (setAfterShort || setAfterLong) && TypesOf(setWord) == Types(VMTYPE_INT32, VMTYPE_VARIABLE) &&
           comparison >= VMCMP_LT && comparison <= VMCMP_GT;
}

// conv.v.i: a variable's number truncated to an index.
bool IsConvertToInt(uint32_t word)
{
    return VMInstr_Opcode(word) == VMOP_CONV && TypesOf(word) == Types(VMTYPE_VARIABLE, VMTYPE_INT32) &&
           ((word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK) == 0;
}

// pop.v.v into an element of a local: scope in the word, the index popped.
bool IsStoreLocalElement(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kBits = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE;
    return VMInstr_Opcode(word) == VMOP_POP && TypesOf(word) == Types(VMTYPE_VARIABLE, VMTYPE_VARIABLE) &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL && (reference & kBits) == VMREF_SCOPE_IN_WORD;
}

// push.v of an element of a local: scope in the word, the index popped, not for writing.
bool IsPushLocalElement(uint32_t word, uint32_t reference)
{
    constexpr uint32_t kBits = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE;
    return VMInstr_Opcode(word) == VMOP_PUSH && VMInstr_FirstType(word) == VMTYPE_VARIABLE &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL && (reference & kBits) == VMREF_SCOPE_IN_WORD;
}

bool IsConditionalBranch(uint32_t word)
{
    return VMInstr_Opcode(word) == VMOP_BT || VMInstr_Opcode(word) == VMOP_BF;
}

// Whether bt or bf follows the compare run that starts at at[0].
bool BranchFollowsCompare(const uint32_t* at, int32_t left)
{
    const int32_t branchAt = IsPushShortInt(at[2]) ? 4 : 5;
    return left > branchAt && IsConditionalBranch(at[branchAt]);
}

// A fused handler as the table's handlers are called: the step's routine (the run's) does the work,
// the threaded loop having made the step the current one. Called through the step, not by name:
// the routines' convention is not this file's (see VM_STEP_CONVENTION).
uint8_t* RunCurrentStep(uint8_t* stackPointer, VMFrame* frame)
{
    const VMThreadedStep* step = frame->current;
    const VMNext next = step->run(step, stackPointer, frame);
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
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedLocalLocal(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedCompareLocal(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedCompareArgument(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedCompareLocalBranch(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedCompareArgumentBranch(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedArgumentImmediate(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedStoreElement(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}

uint8_t* VM_FusedCombineElement(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return RunCurrentStep(stackPointer, frame);
}
