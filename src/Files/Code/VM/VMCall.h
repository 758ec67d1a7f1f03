// Calls out of byte code: built-ins by index and scripts, each opening or filling its stack slots.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

class CCode;
class KVObjectBase;

// call.i of a built-in index (the operand); the low 16 bits of the word are the argument count.
// The built-in runs as the current built-in, with the frame's self and other, on the arguments at
// the stack pointer (argument 0 first); the arguments are released and the result takes their place (one slot below the stack
// pointer when there are none). While an exception unwinds the stack is left as it is.
uint8_t* VM_CallBuiltin(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// call.i of a script id (the operand): the script's code block is called with VM_CallScriptCode.
uint8_t* VM_CallScriptById(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// Opens a call of a byte-code block inside the running frame, without native recursion: missing
// declared arguments are added as undefined, a call record with the caller's state is written below
// the arguments, and the frame switches to the callee (a given locals object is used, else one is
// made when the code declares locals). Returns the new stack pointer (the record). The callee's
// return, or the end of its code, closes the call (VM_LeaveFrame). A block without byte code is not
// entered: its arguments are replaced by undefined.
uint8_t* VM_CallScriptCode(CCode* code, int32_t argumentCount, uint8_t* stackPointer, VMFrame* frame,
                           KVObjectBase* locals);

// Releases count argument values at the stack pointer and puts one undefined value in their place;
// returns the new stack pointer.
uint8_t* VM_ReplaceArgumentsWithUndefined(uint8_t* stackPointer, int32_t count);
