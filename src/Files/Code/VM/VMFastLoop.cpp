// VMFastLoop: the threaded loop's common path, each common instruction's body at a label of its own.
//
// Only step routines are defined here (see VM_STEP_CONVENTION): the fast loop is one, and what its
// bodies call that can throw runs through VM_StepCallOut, as in the routines.
#include "Files/Code/VM/VMFastLoop.h"

#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFusedBodies.h"
#include "Files/Code/VM/VMStepBodies.h"
#include "Files/Support/Support_Assert.h"

// The next step, when it passes the threaded loop's checks: made the current one and run at its
// label. Otherwise the fast loop hands it back.
#define VM_FAST_DISPATCH()                                                                          \
    do {                                                                                            \
        if (frame->InRedZone(stackPointer) || step->need > frame->floor - stackPointer) [[unlikely]] { \
            return {stackPointer, step};                                                            \
        }                                                                                           \
        frame->current = step;                                                                      \
        goto* kLabels[step->fast];                                                                  \
    } while (false)

// A label's work: the body runs on the step, then on to the step it names unless it began unwinding.
#define VM_FAST_RUN(body)                                          \
    do {                                                           \
        const VMNext next = body(step, stackPointer, frame);       \
        stackPointer = next.stackPointer;                          \
        step = next.step;                                          \
        if (g_VMUnwind.unwinding) [[unlikely]] {                   \
            return {stackPointer, step};                           \
        }                                                          \
        VM_FAST_DISPATCH();                                        \
    } while (false)

#define VM_FAST_LABEL(name) &&fast_##name,

// The labels of a comparison family, one per comparison in order.
#define VM_FAST_COMPARE_LABELS(family, Body, ...)                     \
    fast_##family##_LT : VM_FAST_RUN((Body<VMCMP_LT __VA_ARGS__>));   \
    fast_##family##_LE : VM_FAST_RUN((Body<VMCMP_LE __VA_ARGS__>));   \
    fast_##family##_EQ : VM_FAST_RUN((Body<VMCMP_EQ __VA_ARGS__>));   \
    fast_##family##_NE : VM_FAST_RUN((Body<VMCMP_NE __VA_ARGS__>));   \
    fast_##family##_GE : VM_FAST_RUN((Body<VMCMP_GE __VA_ARGS__>));   \
    fast_##family##_GT : VM_FAST_RUN((Body<VMCMP_GT __VA_ARGS__>))

VMNext VM_STEP_CONVENTION VM_FastLoop(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    static const void* const kLabels[] = {VM_FAST_OPS(VM_FAST_LABEL)};
    static_assert(sizeof kLabels / sizeof kLabels[0] == VMFAST_COUNT, "a label for every fast op");
    SUPPORT_ASSERT(frame->floor != nullptr);

    VM_FAST_DISPATCH();
fast_GENERIC:
    VM_FAST_RUN(step->run);
fast_PUSH_LONG:
    VM_FAST_RUN(VMStepBody::PushLong);
fast_PUSH_WORD:
    VM_FAST_RUN(VMStepBody::PushWord);
fast_PUSH_ARGUMENT:
    VM_FAST_RUN(VMStepBody::PushArgument);
fast_PUSH_STRUCT_MEMBER:
    VM_FAST_RUN(VMStepBody::PushStructMember);
fast_DUP_VALUE:
    VM_FAST_RUN(VMStepBody::DupValue);
fast_POP_STRUCT_MEMBER:
    VM_FAST_RUN(VMStepBody::PopStructMember);
fast_ADD:
    VM_FAST_RUN(VMStepBody::Arithmetic<VMFastAdd>);
fast_SUBTRACT:
    VM_FAST_RUN(VMStepBody::Arithmetic<VMFastSubtract>);
fast_MULTIPLY:
    VM_FAST_RUN(VMStepBody::Arithmetic<VMFastMultiply>);
fast_PUSH_IMMEDIATE:
    VM_FAST_RUN(VMStepBody::PushImmediate);
fast_PUSH_IMMEDIATE_NUMBER:
    VM_FAST_RUN(VMStepBody::PushImmediateNumber);
fast_WIDEN_INT32:
    VM_FAST_RUN(VMStepBody::WidenInt32);
fast_POP_NULL:
    VM_FAST_RUN(VMStepBody::PopNull);
fast_POP_NUMBER_SLOT:
    VM_FAST_RUN(VMStepBody::PopNumberSlot);
fast_PUSH_LOCAL:
    VM_FAST_RUN(VMStepBody::PushLocal);
fast_POP_TO_LOCAL:
    VM_FAST_RUN(VMStepBody::PopToLocal);
fast_CALL_SCRIPT:
    VM_FAST_RUN(VMStepBody::CallScript);
fast_CALL_METHOD:
    VM_FAST_RUN(VMStepBody::CallMethod);
fast_RETURN:
    VM_FAST_RUN(VMStepBody::Return);
fast_EXIT:
    VM_FAST_RUN(VMStepBody::Exit);
fast_BRANCH:
    VM_FAST_RUN(VMStepBody::Branch);
fast_BRANCH_TRUE:
    VM_FAST_RUN(VMStepBody::BranchTrue);
fast_BRANCH_FALSE:
    VM_FAST_RUN(VMStepBody::BranchFalse);
fast_LOCAL_IMMEDIATE:
    VM_FAST_RUN(VMFusedBody::LocalImmediate);
fast_LOCAL_IMMEDIATE_THEN_BRANCH:
    VM_FAST_RUN(VMFusedBody::LocalImmediateThenBranch);
fast_LOCAL_LOCAL:
    VM_FAST_RUN(VMFusedBody::LocalLocal);
fast_ARGUMENT_IMMEDIATE:
    VM_FAST_RUN(VMFusedBody::ArgumentImmediate);
fast_STORE_ELEMENT:
    VM_FAST_RUN(VMFusedBody::StoreElement);
fast_COMBINE_ELEMENT:
    VM_FAST_RUN(VMFusedBody::CombineElement);
    VM_FAST_COMPARE_LABELS(COMPARE_LOCAL, VMFusedBody::CompareLocal);
    VM_FAST_COMPARE_LABELS(COMPARE_ARGUMENT, VMFusedBody::CompareArgument);
    VM_FAST_COMPARE_LABELS(COMPARE_LOCAL_BRANCH_FALSE, VMFusedBody::CompareLocalBranch, , false);
    VM_FAST_COMPARE_LABELS(COMPARE_LOCAL_BRANCH_TRUE, VMFusedBody::CompareLocalBranch, , true);
    VM_FAST_COMPARE_LABELS(COMPARE_ARGUMENT_BRANCH_FALSE, VMFusedBody::CompareArgumentBranch, , false);
    VM_FAST_COMPARE_LABELS(COMPARE_ARGUMENT_BRANCH_TRUE, VMFusedBody::CompareArgumentBranch, , true);
    VM_FAST_COMPARE_LABELS(COUNTER_THEN_TEST_FALSE, VMFusedBody::CounterThenLoopTest, , false);
    VM_FAST_COMPARE_LABELS(COUNTER_THEN_TEST_TRUE, VMFusedBody::CounterThenLoopTest, , true);
}
