// The stack instructions: push of constants and variables, pop into variables, popz and dup.
//
// Stack layout of a pop: the entries of the variable reference lie on top (the index, then the
// scope, then a -9 target or a -10 container and key; see VMVariables.h) and the value to store
// lies below them, pushed first. The threaded form's pop into a local (VM_PopToLocal) reads the
// same layout.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

// push (and pushv): a constant from the operand, or the variable a reference names.
uint8_t* DoPush(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.l: a copy of a local of the locals object.
uint8_t* DoPushLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.g: a copy of a variable of the global scope.
uint8_t* DoPushGlobal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.b: a built-in variable through its getter.
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.i: the signed 16-bit short field as an int32.
uint8_t* DoPushImmediate(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// pop (and popv): stores the value below the reference; also the delete form (second type ".~"),
// the unset store (".u") and the swap form (first type ".e").
uint8_t* DoPop(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// popz: discards the top slot of the first type. The break word (opcode 0xFF) is handed on to the
// handler of the break slot.
uint8_t* DoPopNull(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// dup: copies the top entries, or in swap mode moves entries below the top ones.
uint8_t* DoDup(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// The strings of the debugger's watch code that push.ds reads (null and 0 when none). The table is
// not copied.
void VM_SetWatchStrings(const char* const* strings, int32_t count);

// Installs the handlers above in their table slots (popz in slot 30; slot 31 belongs to break)
// and gives element references their first stamp. Called by VM_Init.
void VM_RegisterStackInstructions();
