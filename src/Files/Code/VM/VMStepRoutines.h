// The threaded loop's step routines: the table handlers' adapter, and routines of their own for the common instructions.
//
// A step routine does what the instruction's table handler does, with the step record at hand
// (its operand, its resolved branch target, its local slot, its call binding) and the next step
// handed back in a register. Each covers its instruction's common case and hands everything else
// to the adapter, which runs the table handler exactly as the decode loop would.
#pragma once

#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMThreadedStep.h"

// The routine for a decoded step: one of the routines below for the instructions they cover (by
// the step's handler), else the adapter.
// wordsLeft: the code's whole words from the step's own word on; wordsChecked: those of them that
// belong to instructions the code's check passed, from the step on (a routine that runs more than
// its own instruction runs only such instructions).
VMStepRoutine VM_StepRoutineFor(const VMThreadedStep& step, int32_t wordsLeft, int32_t wordsChecked);

// The adapter: the frame's next step becomes the one after this step (handlers move it to jump),
// the table handler runs, and the loop goes on with the frame's next step.
VMNext VM_STEP_CONVENTION VM_StepTable(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);

// How a step routine runs a handler for its step: as the adapter does. Where step routines cannot
// be unwound through (VM_STEP_ROUTINES_CATCH), an exception the handler throws is kept and the
// rethrow step comes back instead.
#if VM_STEP_ROUTINES_CATCH
VMNext VM_StepCallOut(VMHandler handler, const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
#else
inline VMNext VM_StepCallOut(VMHandler handler, const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    frame->next = step + 1;
    stackPointer = handler(step->word, stackPointer, step->operand, frame);
    return {stackPointer, frame->next};
}
#endif

// Keeps the exception being handled for the loop to throw again (inside a catch block only).
void VM_KeepStepException();

// Throws the kept exception again, from the threaded loop's own frame.
[[noreturn]] void VM_RethrowStepException();

// push.i.i, conv.i.v, popz.v, push.l and the pop into a local (and, in the source, the pushes of
// number constants).
VMNext VM_STEP_CONVENTION VM_StepPushImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
VMNext VM_STEP_CONVENTION VM_StepWidenInt32(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
VMNext VM_STEP_CONVENTION VM_StepPopNull(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
// popz of a number slot (popz.i, popz.d, ...): the slot is only dropped.
VMNext VM_STEP_CONVENTION VM_StepPopNumberSlot(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
VMNext VM_STEP_CONVENTION VM_StepPushLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
VMNext VM_STEP_CONVENTION VM_StepPopToLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);

// call.i of a script id through the call's binding: the callee's record and locals opened and its
// first step handed back, without the general call's look-ups. Anything the binding does not
// cover (no byte code, a constructor, an arguments object, missing arguments, the profiler or
// trace on, a stack to grow) runs the general call.
VMNext VM_STEP_CONVENTION VM_StepCallScript(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);

// call.v of a method object whose script's byte code opens in the frame without the general call's
// look-ups (see VM_StepCallScript), with the self value a number or an object: the callee runs
// with the bound object or the named one as self. Anything else runs the general call.
VMNext VM_STEP_CONVENTION VM_StepCallMethod(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);

// ret.v of a byte-code call without try records: the callee's locals and arguments released, the
// caller restored from the record and its step after the call handed back. Anything else (the
// entry's own end, other types, try records, the profiler) runs the general return.
VMNext VM_STEP_CONVENTION VM_StepReturn(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);

// exit inside a byte-code call, as ret.e: the caller gets undefined. Anything else (the entry's own
// exit, try records, something to release) runs the general exit.
VMNext VM_STEP_CONVENTION VM_StepExit(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
