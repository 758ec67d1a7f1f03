// The conversion instruction conv, and the registration of the conversion and comparison handlers.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

// conv: pops the source slot (first type) and pushes it converted to the destination type (second
// type). Variables resolve by kind: number and bool as doubles, strings, int32 and references as
// int32, int64, ptr and struct values as their 64-bit payload; undefined and null convert only to a
// bool (false). Doubles truncate toward zero, numbers are true above 0.5 and integers above 0, texts
// are "%g", "%d", "%lld", "true" and "false", strings parse as numbers (their conversion errors
// raised) and move their reference into a string slot or value. A pair without a rule, and a
// variable that cannot be converted, are reported through VM_ExecutionError.
uint8_t* DoConv(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// Installs conv and set (VMCompare.h) in the handler table.
void VM_RegisterConvertAndCompareHandlers();
