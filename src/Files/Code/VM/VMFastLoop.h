// VMFastLoop: the threaded loop's common path in one routine, which runs the common instructions' bodies at labels of its own and goes from step to step by computed goto.
//
// The threaded loop (VMInterpreter.cpp) hands its steps to the fast loop and takes them back where
// the fast loop stops. The fast loop runs a step only when the threaded loop would run it through
// its routine: the stack pointer out of the red zone and the step's need held (the end of the code,
// a bad jump and the rethrow step fail that by their need). A step whose routine is one of the
// bodies' (VMStepBodies.h, VMFusedBodies.h) runs that body in place, with no call and no return;
// any other runs its routine. It stops before a step that fails those checks and after a step that
// began unwinding, and hands back the stack pointer and that step: the threaded loop grows the
// block, ends, reports, rethrows or unwinds as it does for any step, and then hands on again. So
// both run the same code for every step, in the same order, with the same checks.
#pragma once

#include "Files/Code/VM/VMThreadedStep.h"

#include <cstdint>

// The fast loop's labels: VMFAST_GENERIC runs the step's routine; every other names the body it
// runs in place, the routine of that body being the step's. The comparison families hold one label
// per comparison, VMCMP_LT .. VMCMP_GT in order.
#define VM_FAST_BY_COMPARISON(X, family) \
    X(family##_LT) X(family##_LE) X(family##_EQ) X(family##_NE) X(family##_GE) X(family##_GT)
#define VM_FAST_OPS(X)                                                                                       \
    X(GENERIC)                                                                                               \
    X(PUSH_LONG) X(PUSH_WORD) X(PUSH_ARGUMENT) X(PUSH_STRUCT_MEMBER) X(DUP_VALUE) X(POP_STRUCT_MEMBER)       \
    X(ADD) X(SUBTRACT) X(MULTIPLY) X(PUSH_IMMEDIATE) X(PUSH_IMMEDIATE_NUMBER) X(WIDEN_INT32) X(POP_NULL)    \
    X(POP_NUMBER_SLOT) X(PUSH_LOCAL) X(POP_TO_LOCAL) X(CALL_SCRIPT) X(CALL_METHOD) X(RETURN) X(EXIT)        \
    X(BRANCH) X(BRANCH_TRUE) X(BRANCH_FALSE)                                                                 \
    X(LOCAL_IMMEDIATE) X(LOCAL_IMMEDIATE_THEN_BRANCH) X(LOCAL_LOCAL) X(ARGUMENT_IMMEDIATE) X(STORE_ELEMENT) \
    X(COMBINE_ELEMENT)                                                                                       \
    VM_FAST_BY_COMPARISON(X, COMPARE_LOCAL)                                                                  \
    VM_FAST_BY_COMPARISON(X, COMPARE_ARGUMENT)                                                               \
    VM_FAST_BY_COMPARISON(X, COMPARE_LOCAL_BRANCH_FALSE)                                                     \
    VM_FAST_BY_COMPARISON(X, COMPARE_LOCAL_BRANCH_TRUE)                                                      \
    VM_FAST_BY_COMPARISON(X, COMPARE_ARGUMENT_BRANCH_FALSE)                                                  \
    VM_FAST_BY_COMPARISON(X, COMPARE_ARGUMENT_BRANCH_TRUE)                                                   \
    VM_FAST_BY_COMPARISON(X, COUNTER_THEN_TEST_FALSE)                                                        \
    VM_FAST_BY_COMPARISON(X, COUNTER_THEN_TEST_TRUE)

enum VMFastOp : uint8_t {
#define VM_FAST_OP_ENUM(name) VMFAST_##name,
    VM_FAST_OPS(VM_FAST_OP_ENUM)
#undef VM_FAST_OP_ENUM
    VMFAST_COUNT
};

// The label of a step's routine (VMFAST_GENERIC for a routine over no body); the threaded form
// keeps it in the step beside the routine (VMThreadedStep::fast).
uint8_t VM_StepFastOp(VMStepRoutine run);
// The same for the fused runs' routines.
uint8_t VMFused_FastOp(VMStepRoutine run);

// Runs steps from step on while they pass the threaded loop's checks and none unwinds; hands back
// the stack pointer and the step it stopped at (see above). A running frame's floor is never null.
VMNext VM_STEP_CONVENTION VM_FastLoop(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
