// Calls out of byte code: built-ins by index, scripts, extension functions, each filling its stack slots.
#pragma once

#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

class CCode;
class CScript;
class CScriptRef;
class KVObjectBase;
struct RValue;
struct VMCallRecord;

// call.i of a built-in index (the operand); the low 16 bits of the word are the argument count.
// The built-in runs as the current built-in, with a stack-trace frame of its name and a null
// collector context, with the frame's self and other, on the arguments at the stack pointer
// (argument 0 first). The arguments are released and the result takes their place (one slot below
// the stack pointer when there are none). While an exception unwinds the arguments are released and
// the stack pointer comes back unchanged (the handler's loop moves it).
uint8_t* VM_CallBuiltin(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// call.i of a script id (the operand): VM_CallScript of that script.
uint8_t* VM_CallScriptById(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// call.i of an extension function id (the operand): the function runs with the frame's self and
// other; its result replaces the arguments.
uint8_t* VM_CallExtensionById(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// Calls a script from byte code. A null script is an execution fault (the frame ends); a script
// without byte code gives undefined in place of its arguments; a constructor called outside new is
// a run-time error. Otherwise the call opens in the frame (VM_CallScriptCode) and the returned stack
// pointer is the callee's. Code that reads its arguments object gets one in its locals (with the
// method as callee when the call is a method call).
uint8_t* VM_CallScript(CScript* script, int32_t argumentCount, uint8_t* stackPointer, VMFrame* frame,
                       KVObjectBase* locals, CScriptRef* method = nullptr);

// Opens a call of a byte-code block inside the running frame, without native recursion: missing
// declared arguments are added as undefined, a call record with the caller's state is written below
// the arguments, and the frame switches to the callee (a given locals object is used, else the
// code's locals open in slots below the record, or in an object of their own). Returns the new stack
// pointer (the call's floor: the record, less the slots). The callee's
// return, or the end of its code, closes the call (VM_LeaveFrame). A block without byte code is not
// entered: its arguments are replaced by undefined.
uint8_t* VM_CallScriptCode(CCode* code, int32_t argumentCount, uint8_t* stackPointer, VMFrame* frame,
                           KVObjectBase* locals);

// Writes a call record of the frame's running state (the caller's), with an empty try chain.
void VM_WriteCallRecord(VMCallRecord* record, const VMFrame* frame);

// Reports code that may not run from its start (no check of it could be made, or other code of its
// block runs there with values on the stack), and ends the frame.
uint8_t* VM_RefuseCodeEntry(VMFrame* frame, const CCode* code);

// The same record with its return point and caller given: the threaded call's form, which knows
// both without asking the frame.
[[gnu::always_inline]] inline void VM_FillCallRecord(VMCallRecord* record, const VMFrame* frame, int32_t returnPc,
                                                     int32_t previous, const VMThreadedStep* returnStep)
{
    record->marker = VM_CALL_RECORD_MARKER;
    record->returnPc = returnPc;
    record->previous = previous;
    record->arguments = frame->DistanceFromTop(frame->arguments);
    record->argumentCount = frame->argumentCount;
    record->localsGiven = frame->localsGiven;
    record->slotCount = frame->slotCount;
    record->slotsLive = frame->slots != nullptr ? 1 : 0;
    record->code = frame->code;
    record->returnStep = returnStep;
    record->self = frame->self;
    record->other = frame->other;
    record->locals = frame->locals;
    record->tryChain = nullptr;
}

// Grows the call's argument list to declared values: the arguments move down by the difference
// and the added ones at the end are undefined (the end of the list stays where it was, so a result
// still lands in the slot of the last argument). *argumentCount becomes declared. Returns the new
// stack pointer; the block grows first when the room below is short (null when that failed).
uint8_t* VM_PadArguments(uint8_t* stackPointer, int32_t* argumentCount, int32_t declared, VMFrame* frame);

// Releases count argument values at the stack pointer and puts one undefined value in their place;
// returns the new stack pointer.
uint8_t* VM_ReplaceArgumentsWithUndefined(uint8_t* stackPointer, int32_t count);

// Releases count argument values at the stack pointer and moves result into the slot of the last
// one (one slot below the stack pointer when there are none); returns that slot.
uint8_t* VM_ReplaceArgumentsWithResult(uint8_t* stackPointer, int32_t count, const RValue& result);
