// What step routines call out to where an exception may be thrown: table handlers and the message pump, each with the exception kept for the loop to throw again.
//
// Nothing in this file is a step routine, and no step routine is defined beside it: the compiler
// lowers its guess of the stack's alignment for functions that step routines call in the same
// file and realigns them, which the unwind information cannot describe.
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMStepRoutines.h"

#include <exception>

namespace {

// The exception a call out of a step routine caught, until the loop throws it again.
std::exception_ptr g_StepException;

}  // namespace

const VMThreadedStep g_VMRethrowStep{nullptr, nullptr, nullptr, 0, -1, -1, VM_STEP_STOP_NEED, -1, -1, 0};

void VM_KeepStepException()
{
    g_StepException = std::current_exception();
}

void VM_RethrowStepException()
{
    std::exception_ptr thrown = g_StepException;
    g_StepException = nullptr;
    std::rethrow_exception(thrown);
}

#if VM_STEP_ROUTINES_CATCH
VMNext VM_StepCallOut(VMHandler handler, const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    frame->next = step + 1;
    try {
        stackPointer = handler(step->word, stackPointer, step->operand, frame);
    } catch (...) {
        VM_KeepStepException();
        return {stackPointer, &g_VMRethrowStep};
    }
    return {stackPointer, frame->next};
}
#endif

const VMThreadedStep* VM_PumpMessagesAt(VMFrame* frame, const VMThreadedStep* to)
{
    // The frame's next step is where the branch goes, for anything the drain reports through it.
    frame->next = to;
#if VM_STEP_ROUTINES_CATCH
    try {
        VM_RunMessagePump();
    } catch (...) {
        VM_KeepStepException();
        return &g_VMRethrowStep;
    }
#else
    VM_RunMessagePump();
#endif
    return to;
}
