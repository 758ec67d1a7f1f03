// The threaded loop's step routines: the adapter over the table handlers, the stack and local instructions, and script calls and returns through the call record.
#include "Files/Code/VM/VMStepRoutines.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/ProfilerScope.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/VM/VMArithmetic.h"
#include "Files/Code/VM/VMBinaryOperator.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/Support_Assert.h"

#include <cstring>

namespace {

uint32_t FirstType(uint32_t word)
{
    return (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
}

// A call's own slots below its record and the red zone must fit below the stack pointer for the
// call to open without growing the block.
constexpr int64_t kCallRoom = static_cast<int64_t>(sizeof(VMCallRecord)) + VM_STACK_RED_ZONE;

// What a binding holds in place of a slot count: the call's locals are not slots.
constexpr int32_t kBindingNoSlots = -1;      // the code has no locals
constexpr int32_t kBindingGeneralCall = -2;  // the general call makes them (an object)

VMNext VM_STEP_CONVENTION PushLong(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    return {VMStack_Push(stackPointer, VMStack_Read<uint64_t>(reinterpret_cast<const uint8_t*>(step->operand))),
            step + 1};
}

VMNext VM_STEP_CONVENTION PushWord(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    return {VMStack_Push(stackPointer, *step->operand), step + 1};
}

// The binding's code and slot count after looking the call's script id up again.
[[gnu::noinline]] void Rebind(VMCallBinding* binding, const VMThreadedStep* step)
{
    *binding = VMCallBinding{};
    binding->generation = g_VMBindingGeneration;
    const auto id = static_cast<int32_t>(*step->operand);
    CScript* script = Script_Get(Function_ScriptIndexFromId(id));
    CCode* code = script != nullptr ? script->GetCode() : nullptr;
    if (code == nullptr || code->buffer == nullptr) {
        return;
    }
    if (code->buffer->threaded == nullptr) {
        code->buffer->BuildThreadedCode();
    }
    VMThreadedCode* form = code->buffer->threaded;
    const int32_t offset = code->codeOffset;
    if (form == nullptr || offset < 0 || offset >= (form->size & ~3) || (offset & 3) != 0 || form->offsetMap[offset / 4] < 0) {
        return;  // the general call reports or handles it
    }
    binding->code = code;
    binding->form = form;
    binding->entry = form->steps + form->offsetMap[offset / 4];
    if ((code->flags & CODE_FLAG_NO_LOCALS) != 0 || code->locals <= 0) {
        binding->slotCount = kBindingNoSlots;
    } else {
        const int32_t slots = VM_LocalSlotCount(code, form);
        binding->slotCount = slots >= 0 ? slots : kBindingGeneralCall;
    }
}

// push.v of "argument0" .. "argument15" (scope -15 in the word, no index): a scalar argument of the
// running call is copied as the general read would copy it.
VMNext VM_STEP_CONVENTION PushArgument(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t base = VM_KnownArgumentBaseId();
    // "argument" itself (base + 1) takes its number from an index; "argument0" is base + 2.
    const int32_t k = static_cast<int32_t>(*step->operand & VMREF_ID_MASK) - base - 2;
    const RValue* arguments = frame->arguments;
    if (base < 0 || arguments == nullptr || k < 0 || k >= frame->argumentCount || !arguments[k].IsScalar()) {
        return VM_StepTable(step, stackPointer, frame);
    }
    // What every variable read starts with (VM_ReadVariable).
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    return {VMStack_Push(stackPointer, arguments[k]), step + 1};
}

// The stack slots of plain numbers: popped without a release.
bool IsNumberSlot(uint32_t type)
{
    return type == VMTYPE_DOUBLE || type == VMTYPE_INT64 || type == VMTYPE_FLOAT || type == VMTYPE_INT32 ||
           type == VMTYPE_BOOL;
}

bool IsPlainArgumentPush(const VMThreadedStep& step)
{
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE | VMREF_NO_INDEX;
    return static_cast<int16_t>(step.word & VMI_SHORT_MASK) == VMSCOPE_ARGUMENTS && step.operand != nullptr &&
           (*step.operand & kBits) == (VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX);
}

// The threaded loop's add, sub and mul: the fast numbers of VM_FastArithmetic, else the handler
// (the step's own).
template <class Op>
VMNext VM_STEP_CONVENTION StepArithmetic(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (uint8_t* done = VM_FastArithmetic<Op>(step->word, stackPointer)) {
        return {done, step + 1};
    }
    return VM_StepTable(step, stackPointer, frame);
}

VMStepRoutine ArithmeticRoutineFor(VMHandler handler)
{
    if (handler == &DoAdd) {
        return &StepArithmetic<VMFastAdd>;
    }
    if (handler == &DoSub) {
        return &StepArithmetic<VMFastSubtract>;
    }
    if (handler == &DoMul) {
        return &StepArithmetic<VMFastMultiply>;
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

[[gnu::noinline]] VMNext VM_STEP_CONVENTION VM_StepPumpThenGo(uint8_t* stackPointer, VMFrame* frame,
                                                              const VMThreadedStep* to)
{
    return {stackPointer, VM_PumpMessagesAt(frame, to)};
}

VMNext VM_STEP_CONVENTION VM_StepPushImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    return {VMStack_Push(stackPointer, static_cast<int32_t>(static_cast<int16_t>(step->word & VMI_SHORT_MASK))),
            step + 1};
}

VMNext VM_STEP_CONVENTION VM_StepWidenInt32(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    const auto integer = VMStack_Read<int32_t>(stackPointer);
    stackPointer -= VM_VALUE_SLOT - sizeof(int32_t);
    VMStack_Write(stackPointer, RValue_MakeReal(static_cast<double>(integer)));
    return {stackPointer, step + 1};
}

VMNext VM_STEP_CONVENTION VM_StepPopNull(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (VMStack_Value(stackPointer)->IsScalar()) {
        VMStack_Write(stackPointer, RValue_MakeUndefined());
        return {stackPointer + VM_VALUE_SLOT, step + 1};
    }
    return VM_StepTable(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepPopNumberSlot(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    const uint32_t type = FirstType(step->word);
    const bool wide = type == VMTYPE_DOUBLE || type == VMTYPE_INT64;
    return {stackPointer + (wide ? sizeof(uint64_t) : sizeof(uint32_t)), step + 1};
}

VMNext VM_STEP_CONVENTION VM_StepPushLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* variable = VM_StepLocal(frame, step);
    if (variable != nullptr && variable->IsScalar()) {
        return {VMStack_Push(stackPointer, *variable), step + 1};  // a scalar's copy is its bytes
    }
    return VM_StepTable(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepPopToLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    constexpr uint32_t kPlain = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD;
    const uint32_t reference = *step->operand;
    RValue* variable = VM_StepLocal(frame, step);
    if ((reference & (kPlain | VMREF_INSTANCE_SCOPE)) == kPlain && variable != nullptr && variable->IsScalar()) {
        RValue value = VMStack_Read<RValue>(stackPointer);
        if (value.IsScalar()) {
            if ((reference & VMREF_FOR_WRITE) != 0) {
                value.flags &= ~VMREF_CLEARED_VALUE_FLAG;
            }
            *variable = value;
            VMStack_Write(stackPointer, RValue_MakeUndefined());
            return {stackPointer + VM_VALUE_SLOT, step + 1};
        }
    }
    return VM_StepTable(step, stackPointer, frame);
}

namespace {

// The call after its binding is looked up again (a routine of its own, so that the common path calls nothing).
[[gnu::noinline]] VMNext VM_STEP_CONVENTION CallRebinding(const VMThreadedStep* step, uint8_t* stackPointer,
                                                          VMFrame* frame)
{
    Rebind(&frame->form->bindings[step->target], step);
    return VM_StepCallScript(step, stackPointer, frame);
}

// The return of a call whose arguments or slots hold something to release.
[[gnu::noinline]] VMNext VM_STEP_CONVENTION ReturnReleasing(const VMThreadedStep* step, uint8_t* stackPointer,
                                                            VMFrame* frame)
{
    VM_ReleaseLocalSlots(reinterpret_cast<RValue*>(frame->floor), frame->slotCount);
    frame->slotCount = 0;
    for (int32_t i = frame->argumentCount - 1; i >= 0; --i) {
        if (frame->arguments[i].Kind() != KIND_NUMBER) {
            RValue_Free(&frame->arguments[i]);
        }
        frame->arguments[i] = RValue_MakeReal(0.0);
    }
    return VM_StepReturn(step, stackPointer, frame);
}

}  // namespace

VMNext VM_STEP_CONVENTION VM_StepCallScript(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    const VMCallBinding* binding = &frame->form->bindings[step->target];
    if (binding->generation != g_VMBindingGeneration) [[unlikely]] {
        return CallRebinding(step, stackPointer, frame);
    }
    CCode* code = binding->code;
    constexpr uint32_t kGeneralFlags = CODE_FLAG_CONSTRUCTOR | CODE_FLAG_BUILDS_ARGUMENTS;
    const int32_t argumentCount = static_cast<int32_t>(step->word & VMI_SHORT_MASK);
    const int32_t slotCount = binding->slotCount;
    if (code == nullptr || (code->flags & kGeneralFlags) != 0 || argumentCount < code->arguments ||
        slotCount == kBindingGeneralCall || g_ProfilerActive || g_VMTrace ||
        stackPointer - frame->stackBase < kCallRoom + static_cast<int64_t>(VM_VALUE_SLOT) * slotCount) [[unlikely]] {
        return VM_StepTable(step, stackPointer, frame);
    }
    // A new record lies below its caller's, in the block (the room was checked above).
    auto* record = reinterpret_cast<VMCallRecord*>(stackPointer - sizeof(VMCallRecord));
    record->marker = VM_CALL_RECORD_MARKER;
    record->returnPc = step[1].offset;
    record->previous = frame->DistanceFromTop(frame->callRecord);
    record->arguments = frame->DistanceFromTop(frame->arguments);
    record->argumentCount = frame->argumentCount;
    record->localsGiven = frame->localsGiven;
    record->slotCount = frame->slotCount;
    record->slotsLive = frame->slots != nullptr ? 1 : 0;
    record->code = frame->code;
    record->returnStep = step + 1;
    record->self = frame->self;
    record->other = frame->other;
    record->locals = frame->locals;
    record->tryChain = nullptr;

    frame->code = code;
    frame->buffer = code->buffer;
    frame->form = binding->form;
    frame->codeSize = binding->form->size;
    frame->callRecord = record;
    frame->arguments = VMStack_Value(stackPointer);
    frame->argumentCount = argumentCount;
    frame->locals = nullptr;
    frame->slotCount = slotCount > 0 ? slotCount : 0;
    frame->floor = VMFrame::FloorOf(record, frame->slotCount);
    frame->slots = slotCount >= 0 ? reinterpret_cast<RValue*>(frame->floor) : nullptr;
    frame->localsGiven = slotCount < 0 && (code->flags & CODE_FLAG_NO_LOCALS) != 0 ? 1 : 0;
    for (int32_t k = 0; k < slotCount; ++k) {
        frame->slots[k].kind = KIND_UNSET;
    }
    ++frame->nestedCalls;
    return {frame->floor, binding->entry};
}

VMNext VM_STEP_CONVENTION VM_StepReturn(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    VMCallRecord* record = frame->callRecord;
    // ret.v hands back the value on top; ret.e (a script with no return value) hands back undefined
    // and pops nothing.
    const uint32_t type = FirstType(step->word);
    if (frame->nestedCalls == 0 || (type != VMTYPE_VARIABLE && type != VMTYPE_SPECIAL) ||
        record->marker != VM_CALL_RECORD_MARKER ||
        record->code == nullptr || record->returnStep == nullptr || record->tryChain != nullptr ||
        frame->locals != nullptr || g_ProfilerActive) [[unlikely]] {
        // The general return, which also stops the process on a record that is not one.
        return VM_StepTable(step, stackPointer, frame);
    }
    const int32_t closedCount = frame->argumentCount;
    bool plain = frame->slotCount == 0;
    for (int32_t i = 0; i < closedCount; ++i) {
        plain = plain && frame->arguments[i].Kind() == KIND_NUMBER;
    }
    if (!plain) {
        return ReturnReleasing(step, stackPointer, frame);
    }
    const RValue value = type == VMTYPE_VARIABLE ? VMStack_Read<RValue>(stackPointer) : RValue_MakeUndefined();
    uint8_t* callerStack = reinterpret_cast<uint8_t*>(record + 1) + VM_VALUE_SLOT * closedCount;
    CCode* caller = record->code;
    frame->self = record->self;
    frame->other = record->other;
    frame->code = caller;
    frame->buffer = caller->buffer;
    frame->form = frame->buffer->threaded;
    frame->codeSize = frame->form->size;
    frame->ReturnToCaller(record);
    --frame->nestedCalls;
    VM_SetCurrentSelf(record->self);
    // The value takes the slot of the closed call's last argument.
    return {VMStack_Push(callerStack, value), record->returnStep};
}

VMNext VM_STEP_CONVENTION VM_StepBranch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    return VM_StepBranchTo(stackPointer, frame, frame->form->steps + step->target);
}

VMNext VM_STEP_CONVENTION VM_StepBranchTrue(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    const bool take = VMStack_Read<int32_t>(stackPointer) != 0;
    return VM_StepBranchTo(stackPointer + sizeof(int32_t), frame, take ? frame->form->steps + step->target : step + 1);
}

VMNext VM_STEP_CONVENTION VM_StepBranchFalse(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    const bool take = VMStack_Read<int32_t>(stackPointer) == 0;
    return VM_StepBranchTo(stackPointer + sizeof(int32_t), frame, take ? frame->form->steps + step->target : step + 1);
}

VMStepRoutine VM_StepRoutineFor(const VMThreadedStep& step, int32_t wordsLeft)
{
    const VMHandler handler = step.handler;
    if (handler == nullptr) {
        return &VM_StepTable;
    }
    if (VMStepRoutine fused = VMFused_StepRoutineFor(step, wordsLeft)) {
        return fused;
    }
    const bool operand = (step.word & VMI_OPERAND_FLAG) != 0;
    const uint32_t type = FirstType(step.word);
    if (handler == &DoPushImmediate) {
        return &VM_StepPushImmediate;
    }
    if (handler == &DoPush && operand && (type == VMTYPE_DOUBLE || type == VMTYPE_INT64)) {
        return &PushLong;
    }
    if (handler == &DoPush && operand && (type == VMTYPE_FLOAT || type == VMTYPE_INT32 || type == VMTYPE_BOOL)) {
        return &PushWord;
    }
    if (handler == &DoPush && operand && type == VMTYPE_VARIABLE && IsPlainArgumentPush(step)) {
        return &PushArgument;
    }
    if (VMStepRoutine arithmetic = ArithmeticRoutineFor(handler)) {
        return arithmetic;
    }
    if (handler == &VM_WidenInt32) {
        return &VM_StepWidenInt32;
    }
    if (handler == &DoPopNull && (step.word >> VMI_OPCODE_SHIFT) != VMOP_BREAK && type == VMTYPE_VARIABLE) {
        return &VM_StepPopNull;
    }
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
    if (handler == &DoRet) {
        return &VM_StepReturn;
    }
    return &VM_StepTable;
}
