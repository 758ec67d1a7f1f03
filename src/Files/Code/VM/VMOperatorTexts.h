// VM_OperatorTexts: the fault texts of the operator instructions, made from each operator's name.
#pragma once

#include "Files/Code/VM/VMOperand.h"

#include <cstdint>

// The texts one operator reports its faults with. The fault texts are indexed by VMOperandFault;
// a null text is one the operator never reports.
struct VMOperatorTexts {
    const char* firstFaults[VMFAULT_COUNT];   // the first operand (the top slot, the right-hand side)
    const char* secondFaults[VMFAULT_COUNT];  // the second operand (the left-hand side)
    const char* unsupported;                  // an operand pair without a rule
    const char* stringFailed;                 // after a string that is no number
    const char* firstVariableStringFailed;    // the same for a first operand taken from a variable
    const char* divideByZero;
};

enum VMOperatorId : uint8_t {
    VMOPERATOR_ADD,
    VMOPERATOR_SUB,
    VMOPERATOR_MUL,
    VMOPERATOR_DIV,
    VMOPERATOR_REM,
    VMOPERATOR_MOD,
    VMOPERATOR_AND,
    VMOPERATOR_OR,
    VMOPERATOR_XOR,
    VMOPERATOR_SHL,
    VMOPERATOR_SHR,
    VMOPERATOR_NEG,
    VMOPERATOR_NOT,
    VMOPERATOR_COUNT,
};

// The texts of an operator: "Do<Name> :1: illegal pointer use", "Do<Name> :: Execution Error" and so
// on by one pattern, with the operators that word a text otherwise listed as explicit rows.
const VMOperatorTexts& VM_OperatorTexts(VMOperatorId id);
