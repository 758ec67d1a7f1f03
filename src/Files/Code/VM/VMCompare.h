// The comparison instruction set.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/Value/MathEpsilon.h"

// set: compares the second operand (left) with the first (right) in the comparison kind of bits
// 8-11 (lt, le, eq, ne, ge, gt) and pushes a 4-byte bool. Numbers compare by their difference
// against the math epsilon (g_MathEpsilon); strings bytewise; a string with a number after the text
// is converted to the number's type (a text that does not convert is only unequal, and an error
// for the ordering kinds); arrays, pointers and structs by identity; two undefined values are
// equal; every other pair is only unequal. Ordering an array against anything but an array or
// undefined, and a variable of a kind that cannot be compared, are reported through
// VM_ExecutionError.
uint8_t* DoSet(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// Whether the comparison kind holds between a number (left) and an int32 (right) exactly as set
// compares them, inline for the fused loop tests: the difference against the epsilon, and a NaN beside an int32 holds
// nothing, not even ne.
inline bool VM_NumberAgainstInt32Holds(double left, int32_t right, uint32_t comparison)
{
    const double difference = left - static_cast<double>(right);
    if (difference != difference) {
        return false;
    }
    const int order = difference < -g_MathEpsilon ? -1 : difference > g_MathEpsilon ? 1 : 0;
    switch (comparison) {
    case VMCMP_LT:
        return order < 0;
    case VMCMP_LE:
        return order <= 0;
    case VMCMP_EQ:
        return order == 0;
    case VMCMP_NE:
        return order != 0;
    case VMCMP_GE:
        return order >= 0;
    case VMCMP_GT:
        return order > 0;
    default:
        return false;
    }
}
