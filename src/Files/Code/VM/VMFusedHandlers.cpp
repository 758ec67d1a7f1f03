// The fused handlers of common instruction runs and their recognition when the threaded form is built.
#include "Files/Code/VM/VMFusedHandlers.h"

#include "Files/Code/VM/VMCompare.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMOperand.h"
#include "Files/Code/VM/VMStack.h"

namespace {

// Byte lengths of the run members: an instruction word, and one with a 4-byte operand.
constexpr int32_t kShort = 4;
constexpr int32_t kLong = 8;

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

int32_t IdOf(uint32_t reference)
{
    return static_cast<int32_t>(reference & VMREF_ID_MASK);
}

// A number held by a local the frame's cache knows, or null.
const RValue* LocalNumber(VMFrame* frame, uint32_t reference)
{
    const RValue* value = VM_LocalScalar(frame, IdOf(reference), ARRAY_NO_INDEX);
    return value != nullptr && value->Kind() == KIND_NUMBER ? value : nullptr;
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

// After a run done in one step: the pc and the threaded index follow its last instruction (the
// loop already moved them past the first).
void SkipRest(VMFrame* frame, int32_t instructions, int32_t bytes)
{
    frame->threadedIndex += instructions;
    frame->pc += bytes;
}

}  // namespace

VMHandler VMFused_HandlerFor(const uint32_t* words, int32_t wordBytes, int32_t offset)
{
    const int32_t left = (wordBytes - offset) / 4;
    const uint32_t* at = words + offset / 4;
    if (left < 4 || !IsPushLocal(at[0]) || (at[0] & VMI_OPERAND_FLAG) == 0) {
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
    const bool setAfterShort = IsPushShortInt(at[2]) && left >= 4 && OpcodeOf(at[3]) == VMOP_SET;
    const bool setAfterLong = IsPushLongInt(at[2]) && left >= 5 && OpcodeOf(at[4]) == VMOP_SET;
    const uint32_t setWord = setAfterShort ? at[3] : setAfterLong ? at[4] : 0;
    if ((setAfterShort || setAfterLong) && TypesOf(setWord) == Types(VMTYPE_INT32, VMTYPE_VARIABLE)) {
        return &VM_FusedCompareLocal;
    }
    return nullptr;
}

uint8_t* VM_FusedLocalImmediate(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [A's reference] [push.i.i K] [add or sub] [pop.v.v] [C's reference]
    const RValue* value = LocalNumber(frame, operand[0]);
    if (value != nullptr) {
        const double immediate = static_cast<int16_t>(operand[1] & VMI_SHORT_MASK);
        const RValue result = RValue_MakeReal(Combine(operand[2], value->real, immediate));
        if (VM_StoreLocalScalar(frame, IdOf(operand[4]), ARRAY_NO_INDEX, &result)) {
            SkipRest(frame, 3, kShort + kShort + kLong);
            return stackPointer;
        }
    }
    return FirstAlone(word, stackPointer, operand, frame);
}

uint8_t* VM_FusedLocalLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [B's reference] [push.l.v] [A's reference] [add or sub] [pop.v.v] [C's reference]
    const RValue* left = LocalNumber(frame, operand[0]);
    const RValue* right = left != nullptr ? LocalNumber(frame, operand[2]) : nullptr;
    if (right != nullptr) {
        const RValue result = RValue_MakeReal(Combine(operand[3], left->real, right->real));
        if (VM_StoreLocalScalar(frame, IdOf(operand[5]), ARRAY_NO_INDEX, &result)) {
            SkipRest(frame, 3, kLong + kShort + kLong);
            return stackPointer;
        }
    }
    return FirstAlone(word, stackPointer, operand, frame);
}

uint8_t* VM_FusedCompareLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // operand: [A's reference] then push.i.i K and set, or push.i [N] and set
    const RValue* value = LocalNumber(frame, operand[0]);
    if (value == nullptr) {
        return FirstAlone(word, stackPointer, operand, frame);
    }
    const bool shortForm = OpcodeOf(operand[1]) == VMOP_PUSH_IMMEDIATE;
    VMFastNumber left{};
    left.real = value->real;
    VMFastNumber right{};
    right.isInt32 = true;
    right.i32 = shortForm ? static_cast<int16_t>(operand[1] & VMI_SHORT_MASK) : static_cast<int32_t>(operand[2]);
    const uint32_t setWord = shortForm ? operand[2] : operand[3];
    const bool holds = VM_FastNumbersHold(left, right, (setWord >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK);
    SkipRest(frame, 2, (shortForm ? kShort : kLong) + kShort);
    return VMStack_Push(stackPointer, static_cast<int32_t>(holds ? 1 : 0));
}
