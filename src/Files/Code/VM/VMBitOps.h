// The bit instructions and, or, xor, shl, shr and not.
//
// They follow the course of the arithmetic instructions (VMArithmetic.h): string operands are read
// as doubles, doubles are truncated to 64-bit integers, and the result is a double when a double
// took part (an int64 when an int64 met a double in and, or and xor).
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

// Bitwise and, or, xor; a pair of bools gives a bool.
uint8_t* DoAnd(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoOr(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoXor(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// The left operand shifted by the right one, the count masked to the width (31 or 63); shr is
// arithmetic and, with bit 15 of the word (VMI_SHR_CLEAR_SIGN), clears the sign bit of the result.
uint8_t* DoShl(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoShr(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// not: the bitwise complement of the top slot in place (a bool becomes its negation).
uint8_t* DoNot(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
