// The threaded loop's step routines: the adapter over the table handlers, the stack and local instructions, and script calls and returns through the call record.
#include "Files/Code/VM/VMStepRoutines.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/ProfilerScope.h"
#include "Files/Code/VM/VMCall.h"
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
#include <exception>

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

}  // namespace

namespace {

// The exception a call out of a step routine caught, until the loop throws it again.
std::exception_ptr g_StepException;

}  // namespace

const VMThreadedStep g_VMRethrowStep{nullptr, nullptr, nullptr, 0, -1, -1, VM_STEP_STOP_NEED, -1, -1};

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
[[gnu::noinline]] VMNext VM_StepCallOut(VMHandler handler, const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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

VMNext VM_STEP_CONVENTION VM_StepTable(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return VM_StepCallOut(step->handler, step, stackPointer, frame);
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

VMNext VM_STEP_CONVENTION VM_StepCallScript(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    VMCallBinding* binding = &frame->form->bindings[step->target];
    if (binding->generation != g_VMBindingGeneration) [[unlikely]] {
        Rebind(binding, step);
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
    SUPPORT_ASSERT(record < frame->callRecord);

    frame->code = code;
    frame->buffer = code->buffer;
    frame->form = binding->form;
    frame->codeSize = binding->form->size;
    frame->callRecord = record;
    frame->arguments = VMStack_Value(stackPointer);
    frame->argumentCount = argumentCount;
    frame->locals = nullptr;
    if (slotCount >= 0) {
        frame->slotCount = slotCount;
        frame->slots = reinterpret_cast<RValue*>(VMFrame::FloorOf(record, slotCount));
        frame->localsGiven = 0;
        VM_ClearLocalSlots(frame->slots, slotCount);
    } else {
        frame->slotCount = 0;
        frame->slots = nullptr;
        frame->localsGiven = (code->flags & CODE_FLAG_NO_LOCALS) != 0 ? 1 : 0;
    }
    frame->floor = VMFrame::FloorOf(record, frame->slotCount);
    ++frame->nestedCalls;
    return {frame->floor, binding->entry};
}

VMNext VM_STEP_CONVENTION VM_StepReturn(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    VMCallRecord* record = frame->callRecord;
    if (frame->nestedCalls == 0 || FirstType(step->word) != VMTYPE_VARIABLE || record->code == nullptr ||
        record->returnStep == nullptr || record->tryChain != nullptr || frame->locals != nullptr || g_ProfilerActive) {
        return VM_StepTable(step, stackPointer, frame);
    }
    VMCallRecord_CheckMarker(record);
    SUPPORT_ASSERT(frame->InBlock(record));
    const RValue value = VMStack_Read<RValue>(stackPointer);
    VM_ReleaseLocalSlots(reinterpret_cast<RValue*>(frame->floor), frame->slotCount);
    const int32_t closedCount = frame->argumentCount;
    for (int32_t i = closedCount - 1; i >= 0; --i) {
        // Only the kinds RValue_Free does anything for leave the loop (numbers are the rule).
        if (frame->arguments[i].Kind() != KIND_NUMBER) {
            RValue_Free(&frame->arguments[i]);
        }
    }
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

VMStepRoutine VM_StepRoutineFor(const VMThreadedStep& step)
{
    const VMHandler handler = step.handler;
    if (handler == nullptr) {
        return &VM_StepTable;
    }
    if (VMStepRoutine fused = VMFused_StepRoutineFor(handler)) {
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
    if (handler == &VM_WidenInt32) {
        return &VM_StepWidenInt32;
    }
    if (handler == &DoPopNull && (step.word >> VMI_OPCODE_SHIFT) != VMOP_BREAK && type == VMTYPE_VARIABLE) {
        return &VM_StepPopNull;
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
