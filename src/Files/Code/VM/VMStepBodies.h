// The common instructions' step routines as inline bodies: the routines of VMStepRoutines.cpp run them, and the fast loop runs them in place.
//
// A body does what its routine does (see VMStepRoutines.h): the routine is the body behind a
// function pointer, the fast loop (VMFastLoop.h) the same body at one of its labels, so both run
// the same code. Only sources that define step routines include this (see VM_STEP_CONVENTION).
// Every way off a body's common path is a routine out of line (VM_StepTable and the ones below).
#pragma once

#include "Files/Code/CCode.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/VM/VMArithmetic.h"
#include "Files/Code/VM/VMBinaryOperator.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMStepRoutines.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RValueCopy.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/VM/ProfilerScope.h"
#include "Files/Script/CScript.h"

#include <cstdint>

// A call's own slots below its record and the red zone must fit below the stack pointer for the
// call to open without growing the block.
constexpr int64_t VM_CALL_ROOM = static_cast<int64_t>(sizeof(VMCallRecord)) + VM_STACK_RED_ZONE;

// What a binding holds in place of a slot count: the call's locals are not slots.
constexpr int32_t VM_BINDING_NO_SLOTS = -1;      // the code has no locals
constexpr int32_t VM_BINDING_GENERAL_CALL = -2;  // the general call makes them (an object)

// The ways off the bodies' common paths that are not the adapter.
// The call after its binding is looked up again.
VMNext VM_STEP_CONVENTION VM_StepCallRebinding(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
// The return of a call whose arguments or slots hold something to release.
VMNext VM_STEP_CONVENTION VM_StepReturnReleasing(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame);
// A method call's cache filled for method (a call.v of argumentCount arguments): the cache, when
// the call opens in the frame (the rest of what PlainMethod requires), else null (nothing kept).
const VMMethodCache* VM_StepFillMethodCache(VMMethodCache* cache, const CScriptRef* method, int32_t argumentCount);

// The routine over a body: the body behind a function pointer (each instance a routine of its own).
using VMStepBodyFunction = VMNext(VM_STEP_CONVENTION*)(const VMThreadedStep*, uint8_t*, VMFrame*);
template <VMStepBodyFunction Body>
VMNext VM_STEP_CONVENTION VM_StepRoutineOf(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    return Body(step, stackPointer, frame);
}

namespace VMStepBody {

#define VM_STEP_BODY [[gnu::always_inline]] inline VMNext VM_STEP_CONVENTION

[[gnu::always_inline]] inline uint32_t FirstType(uint32_t word)
{
    return (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
}

// push.d and push.l of a constant (two operand words), push.i, push.f and push.b (one).
VM_STEP_BODY PushLong(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    return {VMStack_Push(stackPointer, VMStack_Read<uint64_t>(reinterpret_cast<const uint8_t*>(step->operand))),
            step + 1};
}

VM_STEP_BODY PushWord(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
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

// The local slots a call of code opens, or VM_BINDING_NO_SLOTS / VM_BINDING_GENERAL_CALL.
[[gnu::always_inline]] inline int32_t CallSlotCount(const CCode* code, const VMThreadedCode* form)
{
    if ((code->flags & CODE_FLAG_NO_LOCALS) != 0 || code->locals <= 0) {
        return VM_BINDING_NO_SLOTS;
    }
    const int32_t slots = VM_LocalSlotCount(code, form);
    return slots >= 0 ? slots : VM_BINDING_GENERAL_CALL;
}

// push.v of "argument0" .. "argument15" (scope -15 in the word, no index): a scalar argument of the
// running call is copied as the general read would copy it.
VM_STEP_BODY PushArgument(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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

// Pushes the copy the general read makes of value (RValue_CopyInit), made in its stack slot: a copy
// made elsewhere and then moved would be read back whole before its parts were written out.
[[gnu::always_inline]] inline uint8_t* PushCopy(uint8_t* stackPointer, const RValue* value)
{
    stackPointer -= VM_VALUE_SLOT;
    RValue_CopyInitInline(VMStack_Value(stackPointer), value);
    return stackPointer;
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

// The own member a struct member push or pop names in holder (a struct), through the step's cache.
[[gnu::always_inline]] inline RValue* OwnMember(const VMThreadedStep* step, const VMFrame* frame, KVObjectBase* holder)
{
    const auto id = static_cast<int32_t>(*step->operand & VMREF_ID_MASK);
    return step->target >= 0 ? frame->form->memberCaches[step->target].Find(holder, id) : holder->FindVar(id);
}

// push.v of a struct's own member holding a scalar, a string or an object, by id without an index, where the struct is the running
// self (scope -1) or the value on top (scope -9, a struct value: the member takes its slot). A
// member inherited, missing, holding an array or a property, and any other holder, take the general
// read.
VM_STEP_BODY PushStructMember(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const bool onStack = static_cast<int16_t>(step->word & VMI_SHORT_MASK) == VMSCOPE_STACK_TARGET;
    KVObjectBase* holder = frame->self;
    if (onStack) {
        const RValue* target = VMStack_Value(stackPointer);
        holder = target->Kind() == KIND_OBJECT && frame->Holds(stackPointer, VM_VALUE_SLOT) ? target->obj : nullptr;
    }
    const RValue* member =
        holder != nullptr && holder->kind == OBJECT_KIND_STRUCT ? OwnMember(step, frame, holder) : nullptr;
    if (member == nullptr || !PlainlyCopied(member)) {
        return VM_StepTable(step, stackPointer, frame);
    }
    // What every variable read starts with (VM_ReadVariable).
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    if (onStack) {
        // The struct value holds nothing to release: the member takes its slot.
        RValue_CopyInitInline(VMStack_Value(stackPointer), member);
        return {stackPointer, step + 1};
    }
    return {PushCopy(stackPointer, member), step + 1};
}

// dup.v 0: the value on top copied (with its reference) on top of itself.
VM_STEP_BODY DupValue(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* top = VMStack_Value(stackPointer);
    if (!frame->Holds(stackPointer, VM_VALUE_SLOT) || stackPointer - frame->stackBase < VM_VALUE_SLOT + VM_STACK_RED_ZONE) {
        return VM_StepTable(step, stackPointer, frame);
    }
    return {PushCopy(stackPointer, top), step + 1};
}

// pop.v.v of a scalar over a scalar own member of the struct that runs as self, by id without an
// index: the store is the plain move the general store makes. Anything else takes the general store.
VM_STEP_BODY PopStructMember(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const uint32_t reference = *step->operand;
    KVObjectBase* holder = frame->self;
    RValue* member = holder != nullptr && holder->kind == OBJECT_KIND_STRUCT && frame->Holds(stackPointer, VM_VALUE_SLOT)
                         ? OwnMember(step, frame, holder)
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

// add, sub and mul: the fast numbers of VM_FastArithmetic, else the handler (the step's own).
template <class Op>
VM_STEP_BODY Arithmetic(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (uint8_t* done = VM_FastArithmetic<Op>(step->word, stackPointer)) {
        return {done, step + 1};
    }
    return VM_StepTable(step, stackPointer, frame);
}

VM_STEP_BODY PushImmediate(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    return {VMStack_Push(stackPointer, static_cast<int32_t>(static_cast<int16_t>(step->word & VMI_SHORT_MASK))),
            step + 1};
}

// push.i.i K followed by conv.i.v: the number K pushed as a value in one step (the conversion's
// own step stays for jumps to it).
VM_STEP_BODY PushImmediateNumber(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    const auto integer = static_cast<int16_t>(step->word & VMI_SHORT_MASK);
    return {VMStack_Push(stackPointer, RValue_MakeReal(static_cast<double>(integer))), step + 2};
}

VM_STEP_BODY WidenInt32(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    const auto integer = VMStack_Read<int32_t>(stackPointer);
    stackPointer -= VM_VALUE_SLOT - sizeof(int32_t);
    VMStack_Write(stackPointer, RValue_MakeReal(static_cast<double>(integer)));
    return {stackPointer, step + 1};
}

VM_STEP_BODY PopNull(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (VMStack_Value(stackPointer)->IsScalar()) {
        VMStack_Write(stackPointer, RValue_MakeUndefined());
        return {stackPointer + VM_VALUE_SLOT, step + 1};
    }
    return VM_StepTable(step, stackPointer, frame);
}

VM_STEP_BODY PopNumberSlot(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame*)
{
    const uint32_t type = FirstType(step->word);
    const bool wide = type == VMTYPE_DOUBLE || type == VMTYPE_INT64;
    return {stackPointer + (wide ? sizeof(uint64_t) : sizeof(uint32_t)), step + 1};
}

VM_STEP_BODY PushLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* variable = VM_StepLocal(frame, step);
    if (variable != nullptr && variable->IsScalar()) {
        return {VMStack_Push(stackPointer, *variable), step + 1};  // a scalar's copy is its bytes
    }
    // A struct, array or string in a slot: the copy the general read makes, with its reference.
    if (variable != nullptr && variable->kind != KIND_UNSET) {
        return {PushCopy(stackPointer, variable), step + 1};
    }
    return VM_StepTable(step, stackPointer, frame);
}

VM_STEP_BODY PopToLocal(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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

// call.i of a script id through the call's binding (see VM_StepCallScript).
VM_STEP_BODY CallScript(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    const VMCallBinding* binding = &frame->form->bindings[step->target];
    if (binding->generation != g_VMBindingGeneration) [[unlikely]] {
        return VM_StepCallRebinding(step, stackPointer, frame);
    }
    // The binding holds code only for a call this body opens (see Rebind).
    CCode* code = binding->code;
    const int32_t slotCount = binding->slotCount;
    if (code == nullptr || g_ProfilerActive || g_VMTrace ||
        stackPointer - frame->stackBase < VM_CALL_ROOM + static_cast<int64_t>(VM_VALUE_SLOT) * slotCount) [[unlikely]] {
        return VM_StepTable(step, stackPointer, frame);
    }
    const auto argumentCount = static_cast<int32_t>(step->word & VMI_SHORT_MASK);
    return OpenCall(step, stackPointer, frame, code, binding->form, binding->entry, slotCount, argumentCount);
}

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

// What a call.v of the callable opens in the frame without the general call, from the step's
// cache (see VM_StepFillMethodCache): a method object of a script whose code needs no locals object,
// no arguments object, no construction and no padding, in its built threaded form, with no scope
// object; else null.
[[gnu::always_inline]] inline const VMMethodCache* PlainMethod(const VMThreadedStep* step, const RValue* callable,
                                                               const VMFrame* frame)
{
    if (callable->Kind() != KIND_OBJECT || callable->obj == nullptr || callable->obj->kind != OBJECT_KIND_METHOD ||
        step->target < 0) {
        return nullptr;
    }
    const auto* method = static_cast<const CScriptRef*>(callable->obj);
    if (method->scope.Kind() == KIND_OBJECT) {
        return nullptr;
    }
    VMMethodCache* cache = &frame->form->methodCaches[step->target];
    if (cache->method == method && cache->stamp == method->layoutStamp && cache->generation == g_VMBindingGeneration) {
        return cache;
    }
    return VM_StepFillMethodCache(cache, method, static_cast<int32_t>(step->word & VMI_SHORT_MASK));
}

// call.v of a method object whose script's byte code opens in the frame (see VM_StepCallMethod).
VM_STEP_BODY CallMethod(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t argumentCount = static_cast<int32_t>(step->word & VMI_SHORT_MASK);
    const RValue* callable = VMStack_Value(stackPointer);
    const VMMethodCache* plain = PlainMethod(step, callable, frame);
    KVObjectBase* named = PlainSelfOf(callable + 1, frame);
    uint8_t* arguments = stackPointer + VM_VALUE_SLOT * kCallValueSlots;
    if (plain == nullptr || named == nullptr || g_ProfilerActive || g_VMTrace ||
        arguments - frame->stackBase < VM_CALL_ROOM + static_cast<int64_t>(VM_VALUE_SLOT) * plain->slotCount) [[unlikely]] {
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
    const VMNext next =
        OpenCall(step, arguments, frame, plain->code, plain->form, plain->entry, plain->slotCount, argumentCount);
    frame->self = self;
    frame->other = other;
    VM_SetCurrentSelf(self);
    return next;
}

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

// ret.v and ret.e of a byte-code call (see VM_StepReturn).
VM_STEP_BODY Return(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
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
        return VM_StepReturnReleasing(step, stackPointer, frame);
    }
    return CloseCall(type == VMTYPE_VARIABLE ? VMStack_Read<RValue>(stackPointer) : RValue_MakeUndefined(), frame);
}

// exit inside a byte-code call (see VM_StepExit).
VM_STEP_BODY Exit(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    // exit inside a call hands back undefined, as ret.e does; the entry's own exit ends the run.
    if (!ClosesPlainly(frame) || !CallHoldsNothing(frame)) [[unlikely]] {
        return VM_StepTable(step, stackPointer, frame);
    }
    return CloseCall(RValue_MakeUndefined(), frame);
}

VM_STEP_BODY Branch(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    return VM_StepBranchTo(stackPointer, frame, frame->form->steps + step->target);
}

VM_STEP_BODY BranchTrue(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    const bool take = VMStack_Read<int32_t>(stackPointer) != 0;
    return VM_StepBranchTo(stackPointer + sizeof(int32_t), frame, take ? frame->form->steps + step->target : step + 1);
}

VM_STEP_BODY BranchFalse(const VMThreadedStep* step, uint8_t* stackPointer, VMFrame* frame)
{
    if (step->target < 0) {
        return VM_StepTable(step, stackPointer, frame);
    }
    const bool take = VMStack_Read<int32_t>(stackPointer) == 0;
    return VM_StepBranchTo(stackPointer + sizeof(int32_t), frame, take ? frame->form->steps + step->target : step + 1);
}

#undef VM_STEP_BODY

}  // namespace VMStepBody
