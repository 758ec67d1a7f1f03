// The comparison instruction set.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

// set: compares the second operand (left) with the first (right) in the comparison kind of bits
// 8-11 (lt, le, eq, ne, ge, gt) and pushes a 4-byte bool. Numbers compare by their difference
// against the math epsilon (g_MathEpsilon); strings bytewise; a string with a number after the text
// is converted to the number's type (a text that does not convert is only unequal, and an error
// for the ordering kinds); arrays, pointers and structs by identity; two undefined values are
// equal; every other pair is only unequal. Ordering an array against anything but an array or
// undefined, and a variable of a kind that cannot be compared, are reported through
// VM_ExecutionError.
uint8_t* DoSet(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

struct VMFastNumber;

// Whether the comparison kind holds between two fast numbers, exactly as set compares them.
bool VM_FastNumbersHold(const VMFastNumber& left, const VMFastNumber& right, uint32_t comparison);
