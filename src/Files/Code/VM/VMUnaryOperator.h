// The common course of the one-operand instructions neg and not, which work in place on the top slot.
#pragma once

#include <cstdint>

#include "Files/Code/VM/VMBinaryOperator.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMStack.h"

// Op supplies the operation for each form: Real(double), Float(float), Int32(int32_t),
// Int64(int64_t) and Bool(int32_t). Typed slots change in place; a variable holding a number or a
// bool changes its payload (the kind stays), one holding an int32 or int64 its integer; a string,
// typed or held in a variable, is read as a double and its slot becomes a number value holding
// Real(parsed) (a typed string slot grows to 16 bytes). Types above 6 leave the stack untouched.
// Faults are reported through VM_ExecutionError with the operator's first-operand texts.
template <class Op>
[[gnu::always_inline]] inline uint8_t* VM_RunUnaryOperator(uint32_t word, uint8_t* stackPointer, VMFrame* frame, VMOperatorId textsId)
{
    const uint32_t type = (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
    switch (type) {
    case VMTYPE_DOUBLE:
        VMStack_Write(stackPointer, Op::Real(VMStack_Read<double>(stackPointer)));
        return stackPointer;
    case VMTYPE_FLOAT:
        VMStack_Write(stackPointer, Op::Float(VMStack_Read<float>(stackPointer)));
        return stackPointer;
    case VMTYPE_INT32:
        VMStack_Write(stackPointer, Op::Int32(VMStack_Read<int32_t>(stackPointer)));
        return stackPointer;
    case VMTYPE_INT64:
        VMStack_Write(stackPointer, Op::Int64(VMStack_Read<int64_t>(stackPointer)));
        return stackPointer;
    case VMTYPE_BOOL:
        VMStack_Write(stackPointer, Op::Bool(VMStack_Read<int32_t>(stackPointer)));
        return stackPointer;
    case VMTYPE_VARIABLE:
    case VMTYPE_STRING:
        break;
    default:
        return stackPointer;
    }
    VMOperand operand;
    uint8_t* end = operand.Read(stackPointer, type, VM_ARITHMETIC_KINDS);
    if (operand.fault != VMFAULT_NONE) {
        return VM_ExecutionError(frame, "%s", VM_OperatorTexts(textsId).firstFaults[operand.fault]);
    }
    switch (operand.type) {
    case VMOPERAND_REAL:
        VMStack_Write(stackPointer, Op::Real(operand.real));
        return stackPointer;
    case VMOPERAND_INT32:
        VMStack_Write(stackPointer, Op::Int32(operand.i32));
        return stackPointer;
    case VMOPERAND_INT64:
        VMStack_Write(stackPointer, Op::Int64(operand.i64));
        return stackPointer;
    default:
        break;
    }
    if (!operand.ParseReal()) {
        return VM_ExecutionError(frame, "%s", VM_OperatorTexts(textsId).stringFailed);
    }
    // The string is gone; its slot (grown downward when it was a typed one) becomes a number.
    return VMStack_Push(end, RValue_MakeReal(Op::Real(operand.real)));
}
