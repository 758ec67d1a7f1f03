// The handlers the threaded form puts in place of common instruction shapes, and its fault handlers.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

// pop.v.v into a local of the "Locals" object (scope -7). The operand is the variable reference:
// without bit 31 the int32 array index is on top; without bit 29 the popped scope
// follows it;
// then comes the value (the layout of every pop, VMPushPop.h). The value is stored into the locals
// object's variable (only when the frame has a locals object with slots) and its slot is released.
// A popped scope other than the locals, or an instance scope, is left to the general pop.
uint8_t* VM_PopToLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// conv.i.v: widens the int32 on top in place into a number value (the slot grows by 12 bytes).
uint8_t* VM_WidenInt32(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// An instruction whose operand runs past the end of the code: reported, and the frame stops.
uint8_t* VM_TruncatedInstruction(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// An opcode whose table slot has no handler: reported, and the frame stops.
uint8_t* VM_UnregisteredInstruction(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
