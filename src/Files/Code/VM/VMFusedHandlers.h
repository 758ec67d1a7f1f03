// The threaded form's fused handlers: one handler for a common run of instructions the compiler emits.
//
// A fused handler stands at the first instruction of its run; the run's other instructions keep
// their own steps, so a branch into the middle of a run works as before. Its step routine does the
// whole run's work in one step when its operands are plain numbers in the call's local slots (each
// instruction's step names its local's slot), and then goes on past the run; otherwise it runs only
// the first instruction through its table handler and the rest follow one by one. The results are those of the single
// instructions either way. A run is fused only when none of its words is a break word, and the
// breakpoint code refreshes the steps of a run it writes into.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMThreadedStep.h"

#include <cstdint>

// Instructions a fused run covers at most (the breakpoint code refreshes this many steps back).
constexpr int32_t VM_FUSED_RUN_MAX = 6;

// The fused handler for the run starting at byte offset of words[0 .. wordBytes), or null.
VMHandler VMFused_HandlerFor(const uint32_t* words, int32_t wordBytes, int32_t offset);

// The threaded loop's step routine of a step whose handler is a fused handler (chosen by the run's
// comparison and branch where it has them), or null for any other handler. The handlers below stand
// for their runs in the threaded form's handler array; the routines do the work.
// A local's step followed by b also takes the branch (wordsLeft: the code's words from the step on;
// wordsChecked: those of instructions the code's check passed) and, when the b leads to a fused test
// of a local taken by bt or bf (a loop's test), that test too.
VMStepRoutine VMFused_StepRoutineFor(const VMThreadedStep& step, int32_t wordsLeft, int32_t wordsChecked);

// Whether the step's routine takes the loop test its b leads to in the same step.
bool VMFused_TakesLoopTest(const VMThreadedStep& step);

// push.l.v A; push.i.i K; add.i.v or sub.i.v; pop.v.v local C (a local counter's step).
uint8_t* VM_FusedLocalImmediate(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.l.v B; push.l.v A; add.v.v or sub.v.v; pop.v.v local C (an accumulation).
uint8_t* VM_FusedLocalLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.l.v A; push.i N or push.i.i K; set.i.v (a loop test): the bool is pushed.
uint8_t* VM_FusedCompareLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.l.v V; push.l.v I; conv.v.i; pop.v.v local A index (an element store: A[I] = V).
uint8_t* VM_FusedStoreElement(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.l.v S; push.l.v I; conv.v.i; push.v local A index; add.v.v or sub.v.v; pop.v.v local C
// (an element summed: C = S + A[I]).
uint8_t* VM_FusedCombineElement(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// The same runs followed by bt or bf: the branch is decided at once and nothing is pushed.
uint8_t* VM_FusedCompareLocalBranch(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
uint8_t* VM_FusedCompareArgumentBranch(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.v argumentN; push.i N or push.i.i K; set.i.v (a test of an argument): the bool is pushed.
uint8_t* VM_FusedCompareArgument(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
// push.v argumentN; push.i.i K; add.i.v or sub.i.v (an argument for the next call): the number is pushed.
uint8_t* VM_FusedArgumentImmediate(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
