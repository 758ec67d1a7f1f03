// VMInstr_StackNeed: the bytes an instruction takes from the value stack, known from its words alone.
//
// Byte code is outside input, so nothing guarantees that an instruction finds on the stack what it
// pops. The loops compare this figure with the room the running call has above its stack pointer
// (up to its call record) before they run an instruction, and refuse the instruction when it would
// reach into the caller's part of the stack. The threaded form works it out once per instruction.
// The amounts that depend on values (a scope popped from the stack that turns out to take a target,
// a with record's shape) and the counted forms with messages of their own (dup, the pop.e swap) are
// checked by their handlers against the same end (VMFrame::Holds).
#pragma once

#include <cstdint>

struct VMFrame;

// Bytes the instruction word (with the operand words that follow it, when it has them) pops at
// least; 0 for malformed forms, which their handlers refuse without touching the stack.
int32_t VMInstr_StackNeed(uint32_t word, const uint32_t* operand);

// Bytes a variable reference takes: the index, the scope when popped, and the target or container
// and key of scopes -9 and -10 when the scope is in the word. forPop: bit 31 alone decides the index.
int32_t VMInstr_ReferenceNeed(uint32_t word, uint32_t reference, bool forPop);

// Reports the instruction that would take more than the running call pushed, and ends the frame.
uint8_t* VM_StackUnderflow(VMFrame* frame, const uint8_t* stackPointer, int64_t need);
