// The interpreter's entry, its two dispatch loops and the closing of script calls.
//
// An entry (VM_Execute) runs one code block for a self and an other. It takes a value-stack block
// from the stack pool, puts the arguments at its top and its own call record below them, links a
// VMFrame into the chain of running frames and runs one of two loops until the code ends:
// - the decode loop (VM_RunLoop) fetches and decodes every word and serves a connected debugger
//   (service passes, stepping, break requests);
// - the threaded loop (VM_RunThreaded) runs the code's threaded form, one handler per instruction.
// Script calls inside byte code do not recurse natively: they push a call record and switch the
// frame to the callee (VM_CallScriptCode); returns and the end of a callee close the call
// (VM_LeaveFrame). Handlers reach the frame through their last argument; see VMFrame.h for its
// fields and VMStack.h for the stack helpers.
#pragma once

#include <cstdint>

class CCode;
class KVObjectBase;
struct RValue;
struct VMFrame;

// Installs the interpreter as the code blocks' byte-code runner, registers the instruction
// handlers of every family, makes the call layer the method caller of the value layer and the
// collector, and clears its debugger service counter and the breakpoint table (the start-up step
// "VM Init").
void VM_Init();

// Runs the code block to its end for self and other. The result may be null; a value the code
// leaves on top of the stack is moved into it (its old content released). The locals object may be
// null: one is made when the code declares locals. The arguments (count values) are copied without
// taking references: the caller keeps them; missing declared arguments read as undefined.
void VM_Execute(CCode* code, KVObjectBase* self, KVObjectBase* other, RValue* result, KVObjectBase* locals,
                int32_t argumentCount, const RValue* arguments);

// The decode-and-dispatch loop over a frame set up by an entry (or by the debugger's watch
// evaluator). The stack starts just below the frame's call record. At the end the frame's block goes
// back; with releaseLocals, a locals object the frame was given is freed.
void VM_RunLoop(VMFrame* frame, RValue* result, bool releaseLocals);

// The loop over the threaded form, used while no debugger is connected. At the end the frame's
// block goes back and a locals object the frame made is freed.
void VM_RunThreaded(VMFrame* frame, RValue* result);

// Closes the innermost script call of the frame: the caller's state comes back from the call
// record, the call's locals (when it made them), try records and arguments are released. Returns
// the caller's stack pointer with the arguments popped.
uint8_t* VM_LeaveFrame(uint8_t* stackPointer, VMFrame* frame);

// Ends the frame at once: every open script call is closed, the pc moves to the end of the code and
// the returned stack pointer holds nothing (so no result is taken). For faults that cannot go on.
// Unless an exception is on its way out, a script_execute boundary stops it, as the built-in's
// nested entry would have: the calls up to the boundary's are closed, and the caller goes on after
// it with undefined on top.
uint8_t* VM_AbortFrame(VMFrame* frame);

// Whether the last VM_AbortFrame ended its frame (false: it stopped at a boundary).
bool VM_AbortEndedFrame();
