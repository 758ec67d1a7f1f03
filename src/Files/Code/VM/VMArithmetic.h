// The arithmetic instructions add, sub, mul, div, rem, mod and neg, and the registration of the operator handlers.
//
// Two-operand instructions pop the first operand (the top slot, the right-hand side, described by
// the first type) and then the second (the left-hand side, the second type), compute, and push one
// result slot whose width follows from the declared types (VMOperator_ResultWidth). Variables are
// resolved by their kind: number and bool as doubles, strings, int32 and int64. Integer arithmetic
// wraps; faults (operand kinds or pairs without a rule, integer division by zero) are reported
// through VM_ExecutionError.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

// add: numbers (double when either side is a double, else int32 or int64), a number plus a string
// read as a number, and string concatenation.
uint8_t* DoAdd(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// sub, mul, div: numbers, after sub and div have read string operands as doubles; mul also repeats a
// string (right) the left number of times.
uint8_t* DoSub(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoMul(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoDiv(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// rem: the truncated integer quotient (doubles truncated first). mod: the remainder (fmod for doubles).
uint8_t* DoRem(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoMod(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// neg: negates the top slot in place; a string becomes the number it reads as, negated.
uint8_t* DoNeg(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// Installs the arithmetic and bit instruction handlers (add to shr, neg and not) in the handler table.
void VM_RegisterArithmeticHandlers();
