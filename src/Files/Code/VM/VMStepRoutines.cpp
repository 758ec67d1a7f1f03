// The threaded loop's step routines: the adapter over the table handlers, the routines over the common instructions' bodies (VMStepBodies.h), their ways off the common path and the choice of a step's routine.
#include "Files/Code/VM/VMStepRoutines.h"

#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/VMCallHandler.h"
#include "Files/Code/VM/VMFastLoop.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStepBodies.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/Support_Assert.h"

namespace {

using namespace VMStepBody;

// The binding after looking the call's script id up again: its code, form, first step and slot
// count when the call is one the threaded loop opens itself, else none. False, with the binding left
// unmade, while the callee's form is not built or its start not checked: building and checking
// allocate, and an allocation failure raises a script exception, which must not pass through a
// step routine. The general call does both where an exception is caught; the next call binds.
[[gnu::noinline]] bool Rebind(VMCallBinding* binding, const VMThreadedStep* step)
{
    *binding = VMCallBinding{};
    // The call's operand word holds the script id. It is read as signed before
    // Function_ScriptIndexFromId turns it into the index that Script_Get takes.
    const auto id = static_cast<int32_t>(*step->operand);
    CScript* script = Script_Get(Function_ScriptIndexFromId(id));
    CCode* code = script != nullptr ? script->GetCode() : nullptr;
    if (code == nullptr || code->buffer == nullptr) {
        // No byte code to open: the binding keeps its null code but is stamped, so it counts as
        // made for this generation and the call goes the general way.
        binding->generation = g_VMBindingGeneration;
        return true;
    }
    VMThreadedCode* form = code->buffer->threaded;
    const VMThreadedStep* entry = VMStepBody::EntryStepOf(code, form);
    // The stamp comes after this test on purpose. A callee that is not ready leaves the binding as
    // the default one set at the top, so a later call tries again instead of taking an empty
    // binding as settled.
    if (entry == nullptr) {
        return false;  // the general call builds, checks, reports or handles it
    }
    // From here the answer is settled for the current generation, whether or not the callee can be
    // opened directly. The early return below therefore leaves a stamped binding without code.
    binding->generation = g_VMBindingGeneration;
    constexpr uint32_t kGeneralFlags = CODE_FLAG_CONSTRUCTOR | CODE_FLAG_BUILDS_ARGUMENTS;
    const int32_t slotCount = VMStepBody::CallSlotCount(code, form);
    // The low bits of the call word are the argument count. Two arguments passed to code that
    // declares three leave the call to the general path (2 < 3), while four passed to the same
    // code still bind, since extra arguments do not fail the test.
    const auto argumentCount = static_cast<int32_t>(step->word & VMI_SHORT_MASK);
    if ((code->flags & kGeneralFlags) != 0 || argumentCount < code->arguments || slotCount == VM_BINDING_GENERAL_CALL) {
        return true;
    }
    // The four fields are filled together once the tests above have passed, so a binding with a
    // code also has its form, entry step and slot count.
    binding->code = code;
    binding->form = form;
    binding->entry = entry;
    binding->slotCount = slotCount;
    return true;
}

// The routines of the bodies that have no name outside this file.
constexpr VMStepRoutine kPushLong = &VM_StepRoutineOf<&PushLong>;
constexpr VMStepRoutine kPushWord = &VM_StepRoutineOf<&PushWord>;
constexpr VMStepRoutine kPushArgument = &VM_StepRoutineOf<&PushArgument>;
constexpr VMStepRoutine kPushStructMember = &VM_StepRoutineOf<&PushStructMember>;
constexpr VMStepRoutine kDupValue = &VM_StepRoutineOf<&DupValue>;
constexpr VMStepRoutine kPopStructMember = &VM_StepRoutineOf<&PopStructMember>;
constexpr VMStepRoutine kAdd = &VM_StepRoutineOf<&Arithmetic<VMFastAdd>>;
constexpr VMStepRoutine kSubtract = &VM_StepRoutineOf<&Arithmetic<VMFastSubtract>>;
constexpr VMStepRoutine kMultiply = &VM_StepRoutineOf<&Arithmetic<VMFastMultiply>>;
constexpr VMStepRoutine kPushImmediateNumber = &VM_StepRoutineOf<&PushImmediateNumber>;

bool IsSingleValueDup(const VMThreadedStep& step)
{
    // The eight bits from the first type on are compared whole, so a second type that is not zero
    // fails the test too. A count field of zero with the swap bit clear is the form that
    // duplicates one value.
    return ((step.word >> VMI_FIRST_TYPE_SHIFT) & 0xFFu) == VMTYPE_VARIABLE &&
           (step.word & (VMI_DUP_SWAP | VMI_DUP_COUNT_MASK)) == 0;
}
bool IsPlainMemberPush(const VMThreadedStep& step)
{
    // All four bits are masked but just two are expected back: the scope must be in the word and
    // there must be no index, while an instance scope or a push for writing has to be absent. An
    // operand with the for-write bit added gives a different masked value and the step falls to
    // the adapter.
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE | VMREF_NO_INDEX;
    // The scope is a signed 16-bit number in the word's low half, so 0xFFFF there reads as -1.
    // Without the cast, negative scopes would not match their constants.
    const auto scope = static_cast<int16_t>(step.word & VMI_SHORT_MASK);
    return (scope == VMSCOPE_SELF || scope == VMSCOPE_STACK_TARGET) && step.operand != nullptr &&
           (*step.operand & kBits) == (VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX);
}
bool IsPlainSelfMemberPop(const VMThreadedStep& step)
{
    // Unlike the push tests, this mask leaves out VMREF_FOR_WRITE, so that bit may be set or clear
    // on a pop without changing the choice.
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_NO_INDEX;
    const uint32_t types = (step.word >> VMI_FIRST_TYPE_SHIFT) & 0xFFu;
    // The types were already shifted down by the first type's shift, so the second type sits at
    // the difference of the two shifts. Both must be the variable type for the value to be stored
    // as it is.
    constexpr uint32_t kValueValue = VMTYPE_VARIABLE | (VMTYPE_VARIABLE << (VMI_SECOND_TYPE_SHIFT - VMI_FIRST_TYPE_SHIFT));
    return types == kValueValue && static_cast<int16_t>(step.word & VMI_SHORT_MASK) == VMSCOPE_SELF &&
           step.operand != nullptr && (*step.operand & kBits) == (VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX);
}
// The stack slots of plain numbers: popped without a release.
bool IsNumberSlot(uint32_t type)
{
    return type == VMTYPE_DOUBLE || type == VMTYPE_INT64 || type == VMTYPE_FLOAT || type == VMTYPE_INT32 ||
           type == VMTYPE_BOOL;
}
// The same operand rules as for a member push, with the arguments scope in place of self or the
// stack target. The null test stands before the read of the operand, which relies on it.
bool IsPlainArgumentPush(const VMThreadedStep& step)
{
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE | VMREF_NO_INDEX;
    return static_cast<int16_t>(step.word & VMI_SHORT_MASK) == VMSCOPE_ARGUMENTS && step.operand != nullptr &&
           (*step.operand & kBits) == (VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX);
}

// Null for any other handler, which lets VM_StepRoutineFor go on with its later tests.
VMStepRoutine ArithmeticRoutineFor(VMHandler handler)
{
    if (handler == &DoAdd) {
        return kAdd;
    }
    if (handler == &DoSub) {
        return kSubtract;
    }
    if (handler == &DoMul) {
        return kMultiply;
    }
    return nullptr;
}

}  // namespace

// Out of line, as every routine's way off its common path: a jump to it keeps the common path
// free of calls (and so of a frame).
[[gnu::noinline]] VMNext VM_STEP_CONVENTION VM_StepTable(const VMThreadedStep* step, uint8_t* stackPointer,
                                                         VMFrame* frame)
{
    return VM_StepCallOut(step->handler, step, stackPointer, frame);
}

// Takes the step to go on with, not the step being run, because the branch has already been
// decided. The stack pointer passes through unchanged, and if the pump's exception was kept, the
// rethrow step comes back in place of the target.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION VM_StepPumpThenGo(uint8_t* stackPointer, VMFrame* frame,
                                                              const VMThreadedStep* to)
{
    return {stackPointer, VM_PumpMessagesAt(frame, to)};
}

// This and the routines down to VM_StepBranchFalse just forward to the body of the same name in
// VMStepBody. Their being named functions gives each an address that VM_StepRoutineFor hands out
// and VM_StepFastOp looks up.
VMNext VM_STEP_CONVENTION VM_StepPushImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return PushImmediate(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepWidenInt32(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return WidenInt32(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepPopNull(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return PopNull(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepPopNumberSlot(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return PopNumberSlot(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepPushLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return PushLocal(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepPopToLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return PopToLocal(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepCallScript(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return CallScript(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepCallMethod(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return CallMethod(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepReturn(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return Return(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepExit(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return Exit(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return Branch(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepBranchTrue(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return BranchTrue(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepBranchFalse(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return BranchFalse(step, stackPointer, frame);
}

// For a call step, target is the index of its binding in the frame's form, not a place to jump to.
// After a true from Rebind the call starts over in VM_StepCallScript, so each of Rebind's true
// returns must leave the binding stamped with the current generation. On false the table handler
// makes the call in full.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION VM_StepCallRebinding(const VMThreadedStep* step, uint8_t* stackPointer,
                                                                 VMFrame* frame)
{
    if (!Rebind(&frame->form->bindings[step->target], step)) {
        return VM_StepTable(step, stackPointer, frame);
    }
    return VM_StepCallScript(step, stackPointer, frame);
}

// Fills the cache for a method whose byte code can be opened directly and returns it, or returns
// null with the cache untouched when the call needs the general path.
[[gnu::noinline]] const VMMethodCache* VM_StepFillMethodCache(VMMethodCache* cache, const CScriptRef* method,
                                                             int32_t argumentCount)
{
    CCode* code = method->script != nullptr ? method->script->GetCode() : nullptr;
    // Code that keeps its locals is turned away here as well, a flag that Rebind does not test for
    // calls by script id.
    constexpr uint32_t kGeneralFlags = CODE_FLAG_CONSTRUCTOR | CODE_FLAG_BUILDS_ARGUMENTS | CODE_FLAG_KEEPS_LOCALS;
    // The length is asked for once there is byte code to call; -1 stands in otherwise. A negative
    // length means no declared length and so cannot fail the comparison with the argument count
    // below.
    const int32_t length =
        code != nullptr && code->buffer != nullptr ? VM_MethodLength(const_cast<CScriptRef*>(method)) : -1;
    // Both counts must be met. A method whose code declares one argument but whose declared length
    // is three, called with two, passes the first test (2 >= 1) and fails the second (3 > 2), so
    // it takes the general call.
    if (code == nullptr || code->buffer == nullptr || code->buffer->threaded == nullptr ||
        (code->flags & kGeneralFlags) != 0 || argumentCount < code->arguments || length > argumentCount) {
        return nullptr;
    }
    VMThreadedCode* form = code->buffer->threaded;
    const VMThreadedStep* entry = EntryStepOf(code, form);
    const int32_t slotCount = CallSlotCount(code, form);
    if (entry == nullptr || slotCount == VM_BINDING_GENERAL_CALL) {
        return nullptr;
    }
    *cache = VMMethodCache{method, method->layoutStamp, g_VMBindingGeneration, slotCount, code, form, entry};
    // A declared length is a variable's value, which a store changes without a new stamp: such a
    // method is looked at again on every call.
    if (length >= 0) {
        // Just the key is cleared. The code, form, entry and slot count stay filled in for the
        // caller that receives the pointer now, while a later comparison with this method does not
        // match.
        cache->method = nullptr;
    }
    return cache;
}

// Releases what the callee still holds, then runs the return again. Locals and arguments must be
// left in a state with nothing more to release, or the second pass would release them twice.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION VM_StepReturnReleasing(const VMThreadedStep* step, uint8_t* stackPointer,
                                                                   VMFrame* frame)
{
    // The callee's locals start at the frame's floor as an array of slotCount values.
    VM_ReleaseLocalSlots(reinterpret_cast<RValue*>(frame->floor), frame->slotCount);
    // With a count of zero the return that follows sees no locals, so the slots just released are
    // not touched again.
    frame->slotCount = 0;
    for (int32_t i = frame->argumentCount - 1; i >= 0; --i) {
        // Plain numbers own nothing, so the call to RValue_Free is saved for them.
        if (frame->arguments[i].Kind() != KIND_NUMBER) {
            RValue_Free(&frame->arguments[i]);
        }
        // Overwrites the freed value so that no stale reference stays in the slot. When
        // VM_StepReturn looks at the arguments again it finds plain reals.
        frame->arguments[i] = RValue_MakeReal(0.0);
    }
    return VM_StepReturn(step, stackPointer, frame);
}

namespace {

// The fast loop's label of each routine over a body (VMFastLoop.h).
struct FastOpOf {
    VMStepRoutine routine;
    VMFastOp op;
};

// Pairs are matched by the routine's address, so a routine and its label have to stand for the
// same body. A new routine over a body needs a row here, or VM_StepFastOp passes it on to
// VMFused_FastOp.
constexpr FastOpOf kFastOps[] = {
    {kPushLong, VMFAST_PUSH_LONG},
    {kPushWord, VMFAST_PUSH_WORD},
    {kPushArgument, VMFAST_PUSH_ARGUMENT},
    {kPushStructMember, VMFAST_PUSH_STRUCT_MEMBER},
    {kDupValue, VMFAST_DUP_VALUE},
    {kPopStructMember, VMFAST_POP_STRUCT_MEMBER},
    {kAdd, VMFAST_ADD},
    {kSubtract, VMFAST_SUBTRACT},
    {kMultiply, VMFAST_MULTIPLY},
    {kPushImmediateNumber, VMFAST_PUSH_IMMEDIATE_NUMBER},
    {&VM_StepPushImmediate, VMFAST_PUSH_IMMEDIATE},
    {&VM_StepWidenInt32, VMFAST_WIDEN_INT32},
    {&VM_StepPopNull, VMFAST_POP_NULL},
    {&VM_StepPopNumberSlot, VMFAST_POP_NUMBER_SLOT},
    {&VM_StepPushLocal, VMFAST_PUSH_LOCAL},
    {&VM_StepPopToLocal, VMFAST_POP_TO_LOCAL},
    {&VM_StepCallScript, VMFAST_CALL_SCRIPT},
    {&VM_StepCallMethod, VMFAST_CALL_METHOD},
    {&VM_StepReturn, VMFAST_RETURN},
    {&VM_StepExit, VMFAST_EXIT},
    {&VM_StepBranch, VMFAST_BRANCH},
    {&VM_StepBranchTrue, VMFAST_BRANCH_TRUE},
    {&VM_StepBranchFalse, VMFAST_BRANCH_FALSE},
};

}  // namespace

uint8_t VM_StepFastOp(VMStepRoutine run)
{
    for (const FastOpOf& entry : kFastOps) {
        if (entry.routine == run) {
            return entry.op;
        }
    }
    // Reached by the fused routines and also by the adapter, VM_StepTable, which has no row in the
    // table above.
    return VMFused_FastOp(run);
}

// The first test that matches decides, so narrower forms stand before wider ones. A handler that
// is known but whose step has an uncommon form, such as a variable push with an index, matches
// none of them and ends at the adapter.
VMStepRoutine VM_StepRoutineFor(const VMThreadedStep& step, int32_t wordsLeft, int32_t wordsChecked)
{
    const VMHandler handler = step.handler;
    if (handler == nullptr) {
        return &VM_StepTable;
    }
    // Asked first because a fused routine may cover instructions after this one as well. The two
    // word counts are passed on to bound how far it may look and run. Were the single-instruction
    // tests first, they would claim the step before it could be fused.
    if (VMStepRoutine fused = VMFused_StepRoutineFor(step, wordsLeft, wordsChecked)) {
        return fused;
    }
    const bool operand = (step.word & VMI_OPERAND_FLAG) != 0;
    const uint32_t type = FirstType(step.word);
    // push.i.i has no operand: the word after it is the next instruction's (unless bit 30 gives it
    // one, which its handler skips).
    if (handler == &DoPushImmediate && !operand && wordsChecked >= 2 && VMInstr_IsWidenInt32(*step.operand)) {
        return kPushImmediateNumber;
    }
    if (handler == &DoPushImmediate) {
        return &VM_StepPushImmediate;
    }
    // Doubles and 64-bit integers have an eight-byte constant; the types in the next test have
    // theirs in a single word. Splitting them here spares the routines a test of the type on each
    // run.
    if (handler == &DoPush && operand && (type == VMTYPE_DOUBLE || type == VMTYPE_INT64)) {
        return kPushLong;
    }
    if (handler == &DoPush && operand && (type == VMTYPE_FLOAT || type == VMTYPE_INT32 || type == VMTYPE_BOOL)) {
        return kPushWord;
    }
    if (handler == &DoPush && operand && type == VMTYPE_VARIABLE && IsPlainArgumentPush(step)) {
        return kPushArgument;
    }
    if (handler == &DoPush && operand && type == VMTYPE_VARIABLE && IsPlainMemberPush(step)) {
        return kPushStructMember;
    }
    if (handler == &DoPop && operand && IsPlainSelfMemberPop(step)) {
        return kPopStructMember;
    }
    if (handler == &DoDup && IsSingleValueDup(step)) {
        return kDupValue;
    }
    // Chosen by the handler alone: the operand types in the word play no part here, so the
    // arithmetic bodies must cope with whichever types the step has.
    if (VMStepRoutine arithmetic = ArithmeticRoutineFor(handler)) {
        return arithmetic;
    }
    if (handler == &VM_WidenInt32) {
        return &VM_StepWidenInt32;
    }
    // DoPopNull also serves the break opcode, so the opcode is checked as well as the handler;
    // break steps go on to the adapter.
    if (handler == &DoPopNull && (step.word >> VMI_OPCODE_SHIFT) != VMOP_BREAK && type == VMTYPE_VARIABLE) {
        return &VM_StepPopNull;
    }
    // Number slots get a routine of their own because a variable slot may hold something to
    // release, while these can be dropped by moving the stack pointer.
    if (handler == &DoPopNull && (step.word >> VMI_OPCODE_SHIFT) != VMOP_BREAK && IsNumberSlot(type)) {
        return &VM_StepPopNumberSlot;
    }
    if (handler == &DoPushLocal && operand) {
        return &VM_StepPushLocal;
    }
    if (handler == &VM_PopToLocal) {
        return &VM_StepPopToLocal;
    }
    if (handler == &DoBranch) {
        return &VM_StepBranch;
    }
    if (handler == &DoBranchTrue) {
        return &VM_StepBranchTrue;
    }
    if (handler == &DoBranchFalse) {
        return &VM_StepBranchFalse;
    }
    if (handler == &VM_CallScriptById) {
        return &VM_StepCallScript;
    }
    // A DoCall step with another first type is left to the adapter.
    if (handler == &DoCall && type == VMTYPE_VARIABLE) {
        return &VM_StepCallMethod;
    }
    if (handler == &DoRet) {
        return &VM_StepReturn;
    }
    if (handler == &DoExit) {
        return &VM_StepExit;
    }
    // The adapter suits any step that has a handler, so a form missed by the tests above costs
    // speed and not correctness.
    return &VM_StepTable;
}
