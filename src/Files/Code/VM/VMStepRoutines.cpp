// The threaded loop's step routines: the adapter over the table handlers, the stack, local and struct-member instructions, and script and method calls and returns through the call record.
#include "Files/Code/VM/VMStepRoutines.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/ProfilerScope.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/VM/VMCallHandler.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/Struct/CScriptRef.h"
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

// The first step of code in its threaded form, or null when its start is no step of the form or
// not one the form's check entered with an empty stack (the general call checks and reports it).
[[gnu::always_inline]] inline const VMThreadedStep* EntryStepOf(const CCode* code, const VMThreadedCode* form)
{
    const int32_t offset = code->codeOffset;
    if (form == nullptr || offset < 0 || offset >= (form->size & ~3) || (offset & 3) != 0 ||
        form->offsetMap[offset / 4] < 0 || !form->IsEntry(form->offsetMap[offset / 4])) {
        return nullptr;
    }
    return form->steps + form->offsetMap[offset / 4];
}

// The local slots a call of code opens, or kBindingNoSlots / kBindingGeneralCall.
[[gnu::always_inline]] inline int32_t CallSlotCount(const CCode* code, const VMThreadedCode* form)
{
    if ((code->flags & CODE_FLAG_NO_LOCALS) != 0 || code->locals <= 0) {
        return kBindingNoSlots;
    }
    const int32_t slots = VM_LocalSlotCount(code, form);
    return slots >= 0 ? slots : kBindingGeneralCall;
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
    // The first call checks the callee's code from its start.
    const VMThreadedStep* entry = form != nullptr && form->Enter(code->codeOffset) ? EntryStepOf(code, form) : nullptr;
    if (entry == nullptr) {
        return;  // the general call reports or handles it
    }
    binding->code = code;
    binding->form = form;
    binding->entry = entry;
    binding->slotCount = CallSlotCount(code, form);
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

// Whether the general read of a variable holding the value is its copy (RValue_CopyInit): a
// scalar, a string, or an object other than a property. Arrays are stamped with their holder first.
[[gnu::always_inline]] inline bool PlainlyCopied(const RValue* value)
{
    if (value->IsScalar() || value->Kind() == KIND_STRING) {
        return true;
    }
    return value->Kind() == KIND_OBJECT && (value->obj == nullptr || value->obj->kind != OBJECT_KIND_PROPERTY);
}

// push.v of a struct's own member holding a scalar, a string or an object, by id without an index, where the struct is the running
// self (scope -1) or the value on top (scope -9, a struct value: the member takes its slot). A
// member inherited, missing, holding an array or a property, and any other holder, take the general
// read.
VMNext VM_STEP_CONVENTION PushStructMember(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const bool onStack = static_cast<int16_t>(step->word & VMI_SHORT_MASK) == VMSCOPE_STACK_TARGET;
    KVObjectBase* holder = frame->self;
    if (onStack) {
        const RValue* target = VMStack_Value(stackPointer);
        holder = target->Kind() == KIND_OBJECT && frame->Holds(stackPointer, VM_VALUE_SLOT) ? target->obj : nullptr;
    }
    const RValue* member = holder != nullptr && holder->kind == OBJECT_KIND_STRUCT
                               ? holder->FindVar(static_cast<int32_t>(*step->operand & VMREF_ID_MASK))
                               : nullptr;
    if (member == nullptr || !PlainlyCopied(member)) {
        return VM_StepTable(step, stackPointer, frame);
    }
    // What every variable read starts with (VM_ReadVariable).
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    RValue copy;
    RValue_CopyInit(&copy, member);
    if (onStack) {
        // The struct value holds nothing to release: the member takes its slot.
        VMStack_Write(stackPointer, copy);
        return {stackPointer, step + 1};
    }
    return {VMStack_Push(stackPointer, copy), step + 1};
}

// dup.v 0: the value on top copied (with its reference) on top of itself.
VMNext VM_STEP_CONVENTION DupValue(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* top = VMStack_Value(stackPointer);
    if (!frame->Holds(stackPointer, VM_VALUE_SLOT) || stackPointer - frame->stackBase < VM_VALUE_SLOT + VM_STACK_RED_ZONE) {
        return VM_StepTable(step, stackPointer, frame);
    }
    RValue copy;
    RValue_CopyInit(&copy, top);
    return {VMStack_Push(stackPointer, copy), step + 1};
}

bool IsSingleValueDup(const VMThreadedStep& step)
{
    return ((step.word >> VMI_FIRST_TYPE_SHIFT) & 0xFFu) == VMTYPE_VARIABLE &&
           (step.word & (VMI_DUP_SWAP | VMI_DUP_COUNT_MASK)) == 0;
}

bool IsPlainMemberPush(const VMThreadedStep& step)
{
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE | VMREF_NO_INDEX;
    const auto scope = static_cast<int16_t>(step.word & VMI_SHORT_MASK);
    return (scope == VMSCOPE_SELF || scope == VMSCOPE_STACK_TARGET) && step.operand != nullptr &&
           (*step.operand & kBits) == (VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX);
}

// pop.v.v of a scalar over a scalar own member of the struct that runs as self, by id without an
// index: the store is the plain move the general store makes. Anything else takes the general store.
VMNext VM_STEP_CONVENTION PopStructMember(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const uint32_t reference = *step->operand;
    KVObjectBase* holder = frame->self;
    RValue* member = holder != nullptr && holder->kind == OBJECT_KIND_STRUCT && frame->Holds(stackPointer, VM_VALUE_SLOT)
                         ? holder->FindVar(static_cast<int32_t>(reference & VMREF_ID_MASK))
                         : nullptr;
    if (member == nullptr || !member->IsScalar() || !VMStack_Value(stackPointer)->IsScalar()) {
        return VM_StepTable(step, stackPointer, frame);
    }
    RValue value = VMStack_Read<RValue>(stackPointer);
    if ((reference & VMREF_FOR_WRITE) != 0) {
        value.flags &= ~VMREF_CLEARED_VALUE_FLAG;
    }
    // What every variable store starts with (VM_WriteVariable).
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    *member = value;
    VMStack_Write(stackPointer, RValue_MakeUndefined());
    return {stackPointer + VM_VALUE_SLOT, step + 1};
}

bool IsPlainSelfMemberPop(const VMThreadedStep& step)
{
    constexpr uint32_t kBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_NO_INDEX;
    const uint32_t types = (step.word >> VMI_FIRST_TYPE_SHIFT) & 0xFFu;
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

namespace {

// push.i.i K followed by conv.i.v: the number K pushed as a value in one step (the conversion's
// own step stays for jumps to it).
VMNext VM_STEP_CONVENTION PushImmediateNumber(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    const auto integer = static_cast<int16_t>(step->word & VMI_SHORT_MASK);
    return {VMStack_Push(stackPointer, RValue_MakeReal(static_cast<double>(integer))), step + 2};
}

}  // namespace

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
    // A struct, array or string in a slot: the copy the general read makes, with its reference.
    if (variable != nullptr && variable->kind != KIND_UNSET) {
        RValue copy;
        RValue_CopyInit(&copy, variable);
        return {VMStack_Push(stackPointer, copy), step + 1};
    }
    return VM_StepTable(step, stackPointer, frame);
}

VMNext VM_STEP_CONVENTION VM_StepPopToLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    constexpr uint32_t kPlain = VMREF_NO_INDEX | VMREF_SCOPE_IN_WORD;
    const uint32_t reference = *step->operand;
    RValue* variable = VM_StepLocal(frame, step);
    // A slot never written holds nothing to release: its first store is a plain move too.
    if ((reference & (kPlain | VMREF_INSTANCE_SCOPE)) == kPlain && variable != nullptr &&
        (variable->IsScalar() || variable->kind == KIND_UNSET)) {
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

// Opens a call of code below its arguments at the stack pointer (the room was checked): the
// caller's state in a record below them, the callee's slots below the record, and its first step
// handed back.
[[gnu::always_inline]] inline VMNext OpenCall(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame,
                                              CCode* code, VMThreadedCode* form, const VMThreadedStep* entry,
                                              int32_t slotCount, int32_t argumentCount)
{
    // A new record lies below its caller's, in the block.
    auto* record = reinterpret_cast<VMCallRecord*>(stackPointer - sizeof(VMCallRecord));
    // The threaded loop always runs under its entry's record, so the caller's record exists.
    VM_FillCallRecord(record, frame, step[1].offset, frame->DistanceFromTop(frame->callRecord), step + 1);

    frame->code = code;
    frame->buffer = code->buffer;
    frame->form = form;
    frame->codeSize = form->size;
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
    return {frame->floor, entry};
}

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
    return OpenCall(step, stackPointer, frame, code, binding->form, binding->entry, slotCount, argumentCount);
}

namespace {

// call.v keeps the callable and the self value above the arguments.
constexpr int32_t kCallValueSlots = 2;

// The self a call.v's self value names when that needs no look-up (a number: the frame's self; a
// struct or instance: itself), else null (the general call decides).
[[gnu::always_inline]] inline KVObjectBase* PlainSelfOf(const RValue* selfValue, const VMFrame* frame)
{
    if (selfValue->Kind() == KIND_OBJECT) {
        return selfValue->obj;
    }
    return selfValue->KindIn(KIND_MASK_NUMERIC) && selfValue->Kind() != KIND_BOOL ? frame->self : nullptr;
}

// The byte code a call.v opens in the frame without the general call: a method object of a
// script whose code needs no locals object, no arguments object, no construction and no padding,
// in its built threaded form; else null.
[[gnu::always_inline]] inline CCode* PlainMethodCode(const RValue* callable, int32_t argumentCount)
{
    if (callable->Kind() != KIND_OBJECT || callable->obj == nullptr || callable->obj->kind != OBJECT_KIND_METHOD) {
        return nullptr;
    }
    auto* method = static_cast<CScriptRef*>(callable->obj);
    CCode* code = method->script != nullptr ? method->script->GetCode() : nullptr;
    constexpr uint32_t kGeneralFlags = CODE_FLAG_CONSTRUCTOR | CODE_FLAG_BUILDS_ARGUMENTS | CODE_FLAG_KEEPS_LOCALS;
    if (code == nullptr || code->buffer == nullptr || code->buffer->threaded == nullptr ||
        (code->flags & kGeneralFlags) != 0 || method->scope.Kind() == KIND_OBJECT || argumentCount < code->arguments ||
        VM_MethodLength(method) > argumentCount) {
        return nullptr;
    }
    return code;
}

}  // namespace

VMNext VM_STEP_CONVENTION VM_StepCallMethod(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t argumentCount = static_cast<int32_t>(step->word & VMI_SHORT_MASK);
    const RValue* callable = VMStack_Value(stackPointer);
    CCode* code = PlainMethodCode(callable, argumentCount);
    KVObjectBase* named = PlainSelfOf(callable + 1, frame);
    if (code == nullptr || named == nullptr || g_ProfilerActive || g_VMTrace) [[unlikely]] {
        return VM_StepTable(step, stackPointer, frame);
    }
    VMThreadedCode* form = code->buffer->threaded;
    const VMThreadedStep* entry = EntryStepOf(code, form);
    const int32_t slotCount = CallSlotCount(code, form);
    uint8_t* arguments = stackPointer + VM_VALUE_SLOT * kCallValueSlots;
    if (entry == nullptr || slotCount == kBindingGeneralCall ||
        arguments - frame->stackBase < kCallRoom + static_cast<int64_t>(VM_VALUE_SLOT) * slotCount) [[unlikely]] {
        return VM_StepTable(step, stackPointer, frame);
    }
    // A method bound to an object runs with that object as self; an unbound one with the self the
    // self value names. Other is the caller's self, or the named self of a bound call.
    const auto* method = static_cast<const CScriptRef*>(callable->obj);
    KVObjectBase* bound = method->boundSelf.Kind() == KIND_OBJECT ? method->boundSelf.obj : nullptr;
    KVObjectBase* self = bound != nullptr ? bound : named;
    KVObjectBase* other = frame->other;
    if (g_VMMethodOtherIsCallerSelf) {
        other = bound == nullptr ? frame->self : named;
    }
    // The callable and the self value (an object and an object or number) hold nothing to release;
    // the record takes their slots.
    const VMNext next = OpenCall(step, arguments, frame, code, form, entry, slotCount, argumentCount);
    frame->self = self;
    frame->other = other;
    VM_SetCurrentSelf(self);
    return next;
}

namespace {

// Whether closing the running call has nothing to release: its slots hold scalars or were never
// written, its arguments are numbers.
[[gnu::always_inline]] inline bool CallHoldsNothing(const VMFrame* frame)
{
    const RValue* slots = frame->slots;
    for (int32_t k = 0, count = frame->slotCount; k < count; ++k) {
        if (!slots[k].IsScalar() && slots[k].kind != KIND_UNSET) {
            return false;
        }
    }
    const RValue* arguments = frame->arguments;
    for (int32_t i = 0, count = frame->argumentCount; i < count; ++i) {
        if (arguments[i].Kind() != KIND_NUMBER) {
            return false;
        }
    }
    return true;
}

// Whether the running call can close without the general return: a byte-code call opened by the
// threaded loop, without try records, locals object or profiler.
[[gnu::always_inline]] inline bool ClosesPlainly(const VMFrame* frame)
{
    const VMCallRecord* record = frame->callRecord;
    return frame->nestedCalls > 0 && record->marker == VM_CALL_RECORD_MARKER && record->code != nullptr &&
           record->returnStep != nullptr && record->tryChain == nullptr && frame->locals == nullptr &&
           !g_ProfilerActive;
}

// Closes the running call (ClosesPlainly): the caller restored from its record, the value put in
// the slot of the closed call's last argument, and the caller's step after the call handed back.
[[gnu::always_inline]] inline VMNext CloseCall(const RValue value, VMFrame* frame)
{
    VMCallRecord* record = frame->callRecord;
    uint8_t* callerStack = reinterpret_cast<uint8_t*>(record + 1) + VM_VALUE_SLOT * frame->argumentCount;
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
    return {VMStack_Push(callerStack, value), record->returnStep};
}

}  // namespace

VMNext VM_STEP_CONVENTION VM_StepReturn(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    // ret.v hands back the value on top; ret.e (a script with no return value) hands back undefined
    // and pops nothing.
    const uint32_t type = FirstType(step->word);
    if (frame->nestedCalls == 0 && type == VMTYPE_VARIABLE) {
        // The entry's own ret.v: its value stays where it lies, on top, and the code ends there.
        frame->pc = frame->codeSize;
        frame->returned = 1;
        return {stackPointer, frame->StepAt(frame->codeSize)};
    }
    if ((type != VMTYPE_VARIABLE && type != VMTYPE_SPECIAL) || !ClosesPlainly(frame)) [[unlikely]] {
        // The general return, which also stops the process on a record that is not one.
        return VM_StepTable(step, stackPointer, frame);
    }
    if (!CallHoldsNothing(frame)) {
        return ReturnReleasing(step, stackPointer, frame);
    }
    return CloseCall(type == VMTYPE_VARIABLE ? VMStack_Read<RValue>(stackPointer) : RValue_MakeUndefined(), frame);
}

VMNext VM_STEP_CONVENTION VM_StepExit(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    // exit inside a call hands back undefined, as ret.e does; the entry's own exit ends the run.
    if (!ClosesPlainly(frame) || !CallHoldsNothing(frame)) [[unlikely]] {
        return VM_StepTable(step, stackPointer, frame);
    }
    return CloseCall(RValue_MakeUndefined(), frame);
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

VMStepRoutine VM_StepRoutineFor(const VMThreadedStep& step, int32_t wordsLeft, int32_t wordsChecked)
{
    const VMHandler handler = step.handler;
    if (handler == nullptr) {
        return &VM_StepTable;
    }
    if (VMStepRoutine fused = VMFused_StepRoutineFor(step, wordsLeft, wordsChecked)) {
        return fused;
    }
    const bool operand = (step.word & VMI_OPERAND_FLAG) != 0;
    const uint32_t type = FirstType(step.word);
    // push.i.i has no operand: the word after it is the next instruction's (unless bit 30 gives it
    // one, which its handler skips).
    if (handler == &DoPushImmediate && !operand && wordsChecked >= 2 && VMInstr_IsWidenInt32(*step.operand)) {
        return &PushImmediateNumber;
    }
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
    if (handler == &DoPush && operand && type == VMTYPE_VARIABLE && IsPlainMemberPush(step)) {
        return &PushStructMember;
    }
    if (handler == &DoPop && operand && IsPlainSelfMemberPop(step)) {
        return &PopStructMember;
    }
    if (handler == &DoDup && IsSingleValueDup(step)) {
        return &DupValue;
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
    if (handler == &DoCall && type == VMTYPE_VARIABLE) {
        return &VM_StepCallMethod;
    }
    if (handler == &DoRet) {
        return &VM_StepReturn;
    }
    if (handler == &DoExit) {
        return &VM_StepExit;
    }
    return &VM_StepTable;
}
