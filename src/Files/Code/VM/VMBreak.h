// The break instruction (opcode 0xFF): the debugger's breakpoint and the helper sub-operations of its short field.
//
// Sub-operation 0 is a breakpoint: a break word the debugger wrote over an instruction (see
// VMBreakpoints.h), or the break word the decode loop runs once for a step or break request. It
// stops the game when the breakpoint's condition holds, then runs the replaced instruction in
// place. The other sub-operations are pushref, isnullish, the array helpers (VMArrayHelpers.h),
// setstatic, isstaticok and chkindex. Handler slot 31 holds VM_BreakHandler; popz (slot 30) shares
// the slot pair and hands break words on to it.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

// Runs one break sub-operation. types is the word's type byte (bits 16-23). With reexecute the
// breakpoint runs the instruction its word replaced (the loops call it this way); without it the
// breakpoint only stops, for callers that run no byte code.
uint8_t* DoBreak(uint32_t subOperation, uint32_t types, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame,
                 bool reexecute);

// The handler of slot 31: a break word goes to DoBreak with reexecute set; any other opcode of the
// slot is a popz.
uint8_t* VM_BreakHandler(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// Installs VM_BreakHandler in slot 31. Called by VM_Init.
void VM_RegisterBreakInstructions();
