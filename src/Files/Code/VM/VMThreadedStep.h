// VMThreadedStep: one instruction of the threaded form, decoded once when the form is built, and the threaded loop's step routine type.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

struct VMThreadedStep;

// What a step routine hands back to the threaded loop: the stack pointer and the step to run next.
struct VMNext {
    uint8_t* stackPointer;
    const VMThreadedStep* step;
};

// The calling convention of step routines. The Windows convention returns a two-pointer record
// through memory (a store and a load per instruction); the System V convention returns it in two
// registers. Only the threaded loop calls step routines and only the interpreter defines them, so
// the choice stays inside the interpreter; everything they call keeps the platform's convention.
// TANDREL_VM_WINDOWS_STEPS builds the platform's convention instead, to measure the difference.
//
// GCC writes no unwind information for System V functions on Windows, so no C++ exception may pass
// through a step routine there: what a routine calls that can throw (a table handler, the message
// pump) runs through VM_StepCallOut, which catches the exception and hands the loop the rethrow step;
// the loop throws it again from its own frame (VM_STEP_ROUTINES_CATCH). In a source that defines
// System V functions GCC also realigns the stack of the other functions, which their unwind
// information cannot describe: step routines therefore live in sources of their own
// (VMStepRoutines.cpp, VMFusedSteps.cpp) beside nothing an exception can pass through.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(TANDREL_VM_WINDOWS_STEPS)
#define VM_STEP_CONVENTION __attribute__((sysv_abi))
#define VM_STEP_ROUTINES_CATCH 1
#else
#define VM_STEP_CONVENTION
#define VM_STEP_ROUTINES_CATCH 0
#endif

// A step routine runs the step's instruction on the stack and names the step that follows: the
// next one in order, a branch's target, a callee's first step or a caller's step after the call.
// The loop has made the step the frame's current one; the frame's next step is not kept while a
// step routine runs (a routine that calls out sets it for the callee's reads, see VMFrame::next).
using VMStepRoutine = VMNext(VM_STEP_CONVENTION*)(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);

// What the threaded loop needs of an instruction, in one 56-byte record: its step routine, the fast
// loop's label for it, and its table handler and word (all kept in step with the code when a
// breakpoint writes over it), its operand's address, where it starts, the step a branch leads to
// (resolved when the form is built) or the call binding a script call uses, the stack bytes it
// pops at least (VMInstr_StackNeed), and the local slot the instruction names, so that the loop
// loads one record instead of walking from the code to the handler table and the locals.
struct VMThreadedStep {
    VMStepRoutine run;
    VMHandler handler;
    const uint32_t* operand;
    uint32_t word;
    int32_t offset;
    // b, bt, bf: index of the step the branch leads to (-1 otherwise or when it leads to no step);
    // call.i of a script id: index of the call's binding in the form; a struct member push or pop
    // and a method call: index of its cache in the form.
    int32_t target;
    int32_t need;
    // The slot, in the form's local layout, of the local variable the instruction's first reference
    // names; -1 when it names none.
    int32_t local;
    // A step with a binding or cache of its own (a call.i of a script id, a struct member push or
    // pop, a method call) as the form was built: its index, kept while a break word stands in for
    // the instruction; -1 for every other instruction.
    int32_t binding;
    // The fast loop's label of the routine (VMFastOp; 0 runs the routine itself).
    uint8_t fast;
};

// Need of the step past the end of the code and of the bad-jump step: larger than any stack, so
// that the threaded loop's stack check sends it off its common path, where it ends or reports.
constexpr int32_t VM_STEP_STOP_NEED = 0x7FFFFFFF;

// The step a jump to no instruction leads to (no handler; the frame's pc holds the offset).
extern const VMThreadedStep g_VMBadJumpStep;

// The step a routine hands back when what it called threw (see VM_STEP_CONVENTION): the loop's
// stack check sends it off the common path, where the exception is thrown again.
extern const VMThreadedStep g_VMRethrowStep;
