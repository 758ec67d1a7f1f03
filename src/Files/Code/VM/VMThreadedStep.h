// VMThreadedStep: one instruction of the threaded form, decoded once when the form is built.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

// What the threaded loop needs of an instruction, in one 32-byte record: its handler and word (both
// kept in step with the code when a breakpoint writes over it), its operand's address, where it
// starts, the step a branch leads to (resolved when the form is built) and the stack bytes it pops
// at least (VMInstr_StackNeed), so that the loop loads one record instead of walking from the code
// to the handler table.
struct VMThreadedStep {
    VMHandler handler;
    const uint32_t* operand;
    uint32_t word;
    int32_t offset;
    int32_t target;  // b, bt, bf: index of the step the branch leads to; -1 otherwise or when it leads to no step
    int32_t need;
};

// Need of the step past the end of the code and of the bad-jump step: larger than any stack, so
// that the threaded loop's stack check sends it off its common path, where it ends or reports.
constexpr int32_t VM_STEP_STOP_NEED = 0x7FFFFFFF;

// The step a jump to no instruction leads to (no handler; the frame's pc holds the offset).
extern const VMThreadedStep g_VMBadJumpStep;

