// Operator results: makers, the result-slot width rule and pushing a result.
#include "Files/Code/VM/VMOperatorResult.h"

#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMStack.h"

// Carries an operator's computed value from a tagged union onto the VM stack. The makers set the
// type tag together with the matching union member, and later reads pick the member by that tag.
// The slot width comes from the declared operand types alone; the push then converts the value to
// it, so an int32 can land as a full value, 4 bytes or 8.
VMOperatorResult VMOperatorResult::Real(double value)
{
    VMOperatorResult result;
    result.type = VMOPERAND_REAL;
    result.real = value;
    return result;
}

VMOperatorResult VMOperatorResult::Int32(int32_t value)
{
    VMOperatorResult result;
    result.type = VMOPERAND_INT32;
    result.i32 = value;
    return result;
}

VMOperatorResult VMOperatorResult::Int64(int64_t value)
{
    VMOperatorResult result;
    result.type = VMOPERAND_INT64;
    result.i64 = value;
    return result;
}

VMOperatorResult VMOperatorResult::Bool(bool value)
{
    VMOperatorResult result;
    result.type = VMOPERAND_BOOL;
    result.i32 = value ? 1 : 0;
    return result;
}

VMOperatorResult VMOperatorResult::String(RefString* record)
{
    VMOperatorResult result;
    result.type = VMOPERAND_STRING;
    result.text = record;
    return result;
}

uint32_t VMOperator_ResultWidth(uint32_t firstType, uint32_t secondType, bool narrowBools)
{
    // Tested first, so a variable paired with an int32 still gets a full value slot.
    if (firstType == VMTYPE_VARIABLE || secondType == VMTYPE_VARIABLE) {
        return VM_VALUE_SLOT;
    }
    if (firstType == VMTYPE_INT32 && secondType == VMTYPE_INT32) {
        return sizeof(int32_t);
    }
    if (narrowBools && firstType == VMTYPE_BOOL && secondType == VMTYPE_BOOL) {
        return sizeof(int32_t);
    }
    return sizeof(int64_t);
}

namespace {

RValue ToValue(const VMOperatorResult& result)
{
    switch (result.type) {
    case VMOPERAND_INT32:
        return RValue_MakeInt32(result.i32);
    case VMOPERAND_INT64:
        return RValue_MakeInt64(result.i64);
    case VMOPERAND_BOOL:
        return RValue_MakeBool(result.i32 != 0);
    case VMOPERAND_STRING: {
        // The record pointer moves in without a new reference being counted, so the pushed value
        // takes over the result's own.
        RValue value{};
        value.str = result.text;
        value.kind = KIND_STRING;
        return value;
    }
    default:
        return RValue_MakeReal(result.real);
    }
}

int64_t ToWord(const VMOperatorResult& result)
{
    switch (result.type) {
    case VMOPERAND_INT32:
    case VMOPERAND_BOOL:
        // Widening from i32 keeps the sign: -1 becomes a 64-bit -1, whereas i64 would include
        // upper bytes that i32 never set.
        return result.i32;
    default:
        return result.i64;  // int64 and the bits of a double or a pointer
    }
}

}  // namespace

uint8_t* VMOperatorResult_Push(uint8_t* stackPointer, uint32_t width, const VMOperatorResult& result)
{
    switch (width) {
    case VM_VALUE_SLOT:
        return VMStack_Push(stackPointer, ToValue(result));
    case sizeof(int32_t):
        // Narrowing exactly undoes the widening of an int32 or bool; a 64-bit result would keep
        // only its low 32 bits.
        return VMStack_Push(stackPointer, static_cast<int32_t>(ToWord(result)));
    default:
        return VMStack_Push(stackPointer, ToWord(result));
    }
}
