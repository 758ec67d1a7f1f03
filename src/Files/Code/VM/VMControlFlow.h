// The control-flow family of instruction handlers: branches, calls, with-blocks, return and exit.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMMessageDrain.h"
#include "Files/Code/VM/VMThreadedStep.h"

#include <cstdint>

struct VMFrame;

// Executed b, bt and bf instructions between two calls of the message pump: a script that loops
// for a long time still lets the window answer.
constexpr uint64_t VM_MESSAGE_PUMP_INTERVAL = 4096;
// The default pump drains the window messages only when this much time has passed since it last
// did: one frame at 60 frames a second, as often as the frame loop serves the window. Asking the
// window system for messages is costly (about 150 us under Wine, more than 4096 branches take),
// while reading the performance counter costs well under a microsecond.
constexpr int64_t VM_MESSAGE_DRAIN_MICROSECONDS = 16000;
static_assert((VM_MESSAGE_PUMP_INTERVAL & (VM_MESSAGE_PUMP_INTERVAL - 1)) == 0, "the count is tested with a mask");

// Installs the family's handlers (b, bt, bf, call, pushenv, popenv, ret, exit) in the handler table.
void VM_RegisterControlFlowHandlers();

// What runs every VM_MESSAGE_PUMP_INTERVAL branches: by default the drain once
// VM_MESSAGE_DRAIN_MICROSECONDS have passed since the last drain; a replacement runs every time.
// Null restores the default; returns the one replaced.
using VMMessagePump = void (*)();
VMMessagePump VM_SetMessagePump(VMMessagePump pump);

// A bt or bf whose condition a fused handler worked out (the frame's pc already past the branch
// word): counted, with the window served, as bt and bf are, then taken when take is set.
void VM_CountedBranch(uint32_t word, VMFrame* frame, bool take);

// The same, taken, as a handler (the threaded loop's fused branches run it where the form could not
// resolve the target, which it then reports).
uint8_t* VM_TakeCountedBranch(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// Branch instructions executed so far in the process.
uint64_t VM_GetBranchCount();

// The count itself, which the threaded loop's branch routines raise inline.
extern uint64_t g_VMBranchCount;

// Runs the message pump once (what every VM_MESSAGE_PUMP_INTERVAL-th branch runs).
void VM_RunMessagePump();

// Runs the message pump for a branch of the threaded loop that goes on at step to; returns to, or
// the rethrow step when the pump threw (VM_STEP_CONVENTION).
const VMThreadedStep* VM_PumpMessagesAt(VMFrame* frame, const VMThreadedStep* to);

// A branch of the threaded loop that goes on at step to, when its count falls on a multiple of the
// interval: the window is served first (VM_PumpMessagesAt).
VMNext VM_STEP_CONVENTION VM_StepPumpThenGo(uint8_t* stackPointer, VMFrame* frame, const VMThreadedStep* to);

// Counts a branch of the threaded loop that goes on at step to (the window served at each multiple
// of the interval): what its step routine hands back. The pump is a call of the routine's own
// convention made last, so that the common path calls nothing.
[[gnu::always_inline]] inline VMNext VM_StepBranchTo(uint8_t* stackPointer, VMFrame* frame, const VMThreadedStep* to)
{
    if ((++g_VMBranchCount & (VM_MESSAGE_PUMP_INTERVAL - 1)) == 0) [[unlikely]] {
        return VM_StepPumpThenGo(stackPointer, frame, to);
    }
    return {stackPointer, to};
}

// b, bt and bf in the threaded loop: counted, then on to the step the form resolved (or after it);
// a branch whose target the form could not resolve runs its table handler.
VMNext VM_STEP_CONVENTION VM_StepBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
VMNext VM_STEP_CONVENTION VM_StepBranchTrue(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
VMNext VM_STEP_CONVENTION VM_StepBranchFalse(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);

// The signed 23-bit word offset of a branch word.
constexpr int32_t VM_BranchOffset(uint32_t word)
{
    return static_cast<int32_t>(word << (32 - VMI_BRANCH_OFFSET_BITS)) >> (32 - VMI_BRANCH_OFFSET_BITS);
}

// Continues at the branch target: the branch's own word + 4 x offset (the pc is already past it).
void VM_TakeBranch(uint32_t word, VMFrame* frame);

uint8_t* DoBranch(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoBranchTrue(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* DoBranchFalse(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// ret: the value on top (of the first type; .e returns undefined) ends the code block at the
// entry's level; inside a script call it closes the call and takes the place of its arguments.
uint8_t* DoRet(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// exit: closes the innermost script call with undefined as its result, or ends the code block.
uint8_t* DoExit(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
