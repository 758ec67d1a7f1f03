// The common course of the two-operand arithmetic and bit instructions.
#pragma once

#include <cstdint>

#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMOperand.h"
#include "Files/Code/VM/VMOperatorResult.h"
#include "Files/Code/VM/VMOperatorTexts.h"
#include "Files/Code/Value/IntegerMath.h"

struct VMFrame;

// What else sets one binary operator apart from the others.
struct VMBinaryRule {
    VMOperatorId texts;
    bool stringsToReals;  // string operands are read as doubles before the pair is looked at
    bool narrowBools;     // a declared bool pair gives a 4-byte result (the bitwise operators)
};

// The operand pair a rule is written for: the left-hand (second) type, then the right-hand (first).
constexpr uint32_t VMPair(uint32_t left, uint32_t right)
{
    return (left << 4) | right;
}

// How an operator computes the value of an operand pair.
using VMOperatorCompute = VMOperatorStatus (*)(VMOperand& left, VMOperand& right, uint32_t word, VMOperatorResult* result);

// The fast-path computations of VM_FastArithmetic: the same as the general rules for two doubles and
// for two int32 slots.
struct VMFastAdd {
    static double Real(double a, double b) { return a + b; }
    static bool Int32(int32_t a, int32_t b, int32_t* result)
    {
        *result = Int32_WrapAdd(a, b);
        return true;
    }
};

struct VMFastSubtract {
    static double Real(double a, double b) { return a - b; }
    static bool Int32(int32_t a, int32_t b, int32_t* result)
    {
        *result = Int32_WrapSubtract(a, b);
        return true;
    }
};

struct VMFastMultiply {
    static double Real(double a, double b) { return a * b; }
    static bool Int32(int32_t a, int32_t b, int32_t* result)
    {
        *result = Int32_WrapMultiply(a, b);
        return true;
    }
};

struct VMFastDivide {
    static double Real(double a, double b) { return a / b; }
    // A zero divisor is left to the general course, which reports it.
    static bool Int32(int32_t a, int32_t b, int32_t* result)
    {
        if (b == 0) {
            return false;
        }
        *result = Int32_Divide(a, b);
        return true;
    }
};

// The fast path of an arithmetic handler: when both operands are fast numbers (VMOperand.h), Op
// computes them as the general rules do (Op::Real on doubles; Op::Int32 on two int32 slots, which may
// decline, e.g. for a division by zero) and the result is pushed in the width the declared types ask
// for. Returns the new stack pointer, or null when the general course must run (nothing is changed).
template <class Op>
inline uint8_t* VM_FastArithmetic(uint32_t word, uint8_t* stackPointer)
{
    const uint32_t firstType = (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
    const uint32_t secondType = (word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK;
    VMFastNumber right;
    VMFastNumber left;
    uint8_t* below = stackPointer + VM_SLOT_SIZE[firstType];
    if (!VM_ReadFastNumber(stackPointer, firstType, &right) || !VM_ReadFastNumber(below, secondType, &left)) {
        return nullptr;
    }
    uint8_t* popped = below + VM_SLOT_SIZE[secondType];
    if (left.isInt32 && right.isInt32) {
        int32_t result = 0;
        if (!Op::Int32(left.i32, right.i32, &result)) {
            return nullptr;
        }
        return VMStack_Push(popped, result);  // two int32 slots give an int32 slot
    }
    const double result = Op::Real(left.AsReal(), right.AsReal());
    if (firstType == VMTYPE_VARIABLE || secondType == VMTYPE_VARIABLE) {
        return VMStack_Push(popped, RValue_MakeReal(result));
    }
    return VMStack_Push(popped, result);
}

// Pops both operands (the first one on top), resolves variables, reads strings as doubles when the
// operator does, lets Compute(left, right, word, &result) work out the value and pushes it in the
// slot the declared types ask for. Faults are reported through VM_ExecutionError; the operands are
// released on every path (before the result is pushed over their slots). Each handler is one
// instance of this course, so it is built into the handler.
template <VMOperatorCompute Compute>
[[gnu::always_inline]] inline uint8_t* VM_RunBinaryOperator(uint32_t word, uint8_t* stackPointer, VMFrame* frame,
                                                            const VMBinaryRule& rule)
{
    const uint32_t firstType = (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
    const uint32_t secondType = (word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK;
    VMOperand right;
    VMOperand left;
    stackPointer = right.Read(stackPointer, firstType, VM_ARITHMETIC_KINDS);
    stackPointer = left.Read(stackPointer, secondType, VM_ARITHMETIC_KINDS);
    if (right.fault != VMFAULT_NONE) {
        return VM_ExecutionError(frame, "%s", VM_OperatorTexts(rule.texts).firstFaults[right.fault]);
    }
    if (left.fault != VMFAULT_NONE) {
        return VM_ExecutionError(frame, "%s", VM_OperatorTexts(rule.texts).secondFaults[left.fault]);
    }
    if (rule.stringsToReals) {
        if (right.type == VMOPERAND_STRING && !right.ParseReal()) {
            const VMOperatorTexts& texts = VM_OperatorTexts(rule.texts);
            return VM_ExecutionError(frame, "%s", right.fromVariable ? texts.firstVariableStringFailed : texts.stringFailed);
        }
        if (left.type == VMOPERAND_STRING && !left.ParseReal()) {
            return VM_ExecutionError(frame, "%s", VM_OperatorTexts(rule.texts).stringFailed);
        }
    }
    VMOperatorResult result;
    switch (Compute(left, right, word, &result)) {
    case VMSTATUS_OK:
        break;
    case VMSTATUS_DIVIDE_BY_ZERO:
        return VM_ExecutionError(frame, "%s", VM_OperatorTexts(rule.texts).divideByZero);
    default:
        return VM_ExecutionError(frame, "%s", VM_OperatorTexts(rule.texts).unsupported);
    }
    right.Release();
    left.Release();
    return VMOperatorResult_Push(stackPointer, VMOperator_ResultWidth(firstType, secondType, rule.narrowBools), result);
}
