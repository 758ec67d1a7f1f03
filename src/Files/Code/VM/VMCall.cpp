// Calls out of byte code: built-ins by index, scripts by id, and opening a byte-code call in the frame.
#include "Files/Code/VM/VMCall.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Function/CurrentBuiltin.h"
#include "Files/Code/Function/FunctionRegistry.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Object/InstanceCast.h"
#include "Files/Code/VM/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Script/ScriptCode.h"

#include <algorithm>

namespace {

int32_t ArgumentCountOf(uint32_t word)
{
    return static_cast<int32_t>(word & VMI_SHORT_MASK);
}

// The result replaces the arguments: it goes into the slot of the last one.
uint8_t* PlaceResult(uint8_t* stackPointer, int32_t argumentCount, const RValue& result)
{
    RValue* arguments = VMStack_Value(stackPointer);
    for (int32_t i = 0; i < argumentCount; ++i) {
        RValue_Free(&arguments[i]);
    }
    uint8_t* slot = stackPointer + VM_VALUE_SLOT * (argumentCount - 1);
    std::memcpy(slot, &result, sizeof(RValue));
    return slot;
}

// Room for the missing arguments and the record below the stack pointer, plus the red zone.
uint8_t* MakeRoomForCall(uint8_t* stackPointer, VMFrame* frame, int32_t paddedBytes)
{
    const int64_t needed = paddedBytes + static_cast<int64_t>(sizeof(VMCallRecord)) + VM_STACK_RED_ZONE;
    const int64_t available = stackPointer - frame->stackBase;
    if (!frame->InRedZone(stackPointer) && available >= needed) {
        return stackPointer;
    }
    const int64_t shortfall = needed - available;
    const int64_t steps = std::max<int64_t>(1, (shortfall + VM_STACK_GROWTH - 1) / VM_STACK_GROWTH);
    return VM_GrowStack(stackPointer, frame, static_cast<int32_t>(steps * VM_STACK_GROWTH));
}

}  // namespace

uint8_t* VM_ReplaceArgumentsWithUndefined(uint8_t* stackPointer, int32_t count)
{
    return PlaceResult(stackPointer, count, RValue_MakeUndefined());
}

uint8_t* VM_CallBuiltin(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const int32_t argumentCount = ArgumentCountOf(word);
    const auto index = static_cast<int32_t>(*operand);
    const FunctionRecord* record = Function_GetRecord(index);
    if (record == nullptr || record->function == nullptr) {
        VM_Error("attempting to call invalid function with script index %d", index);
        return VM_ReplaceArgumentsWithUndefined(stackPointer, argumentCount);
    }
    RValue result = RValue_MakeUndefined();
    {
        CurrentBuiltinScope current(record);
        GCContextScope context(nullptr);
        record->function(result, Object_AsInstance(frame->self), Object_AsInstance(frame->other), argumentCount,
                         VMStack_Value(stackPointer));
    }
    g_VMCurrentFrame = frame;
    if (g_VMUnwind.unwinding) {
        RValue_Free(&result);
        return stackPointer;
    }
    return PlaceResult(stackPointer, argumentCount, result);
}

uint8_t* VM_CallScriptById(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const auto id = static_cast<int32_t>(*operand);
    CCode* code = Script_GetCode(Function_ScriptIndexFromId(id));
    if (code == nullptr) {
        VM_Error("call to non-existent script\n");
        return VM_ReplaceArgumentsWithUndefined(stackPointer, ArgumentCountOf(word));
    }
    return VM_CallScriptCode(code, ArgumentCountOf(word), stackPointer, frame, nullptr);
}

uint8_t* VM_CallScriptCode(CCode* code, int32_t argumentCount, uint8_t* stackPointer, VMFrame* frame,
                           KVObjectBase* locals)
{
    if (code == nullptr || code->buffer == nullptr) {
        return VM_ReplaceArgumentsWithUndefined(stackPointer, argumentCount);
    }
    const int32_t missing = std::max(0, code->arguments - argumentCount);
    uint8_t* moved = MakeRoomForCall(stackPointer, frame, VM_VALUE_SLOT * missing);
    if (moved == nullptr) {
        // No memory for the call (already reported): the frame cannot go on.
        return VM_AbortFrame(frame);
    }
    stackPointer = moved;
    if (missing > 0) {
        uint8_t* lowered = stackPointer - VM_VALUE_SLOT * missing;
        std::memmove(lowered, stackPointer, static_cast<size_t>(VM_VALUE_SLOT * argumentCount));
        RValue* added = VMStack_Value(lowered) + argumentCount;
        for (int32_t i = 0; i < missing; ++i) {
            added[i] = RValue_MakeUndefined();
        }
        stackPointer = lowered;
        argumentCount += missing;
    }

    auto* record = reinterpret_cast<VMCallRecord*>(stackPointer - sizeof(VMCallRecord));
    std::memset(record, 0, sizeof(VMCallRecord));
    record->marker = VM_CALL_RECORD_MARKER;
    record->returnPc = frame->pc;
    record->argumentCount = frame->argumentCount;
    record->previous = frame->callRecord != nullptr ? frame->DistanceFromTop(frame->callRecord) : VM_CALL_RECORD_NONE;
    record->localsGiven = frame->localsGiven;
    record->arguments = frame->DistanceFromTop(frame->arguments);
    record->self = frame->self;
    record->other = frame->other;
    record->code = frame->code;
    record->buffer = frame->buffer;
    record->lineTable = frame->lineTable;
    record->source = frame->source;
    record->name = frame->name;
    record->locals = frame->locals;

    frame->LoadCode(code);
    frame->JumpTo(code->codeOffset);
    frame->callRecord = record;
    frame->arguments = VMStack_Value(stackPointer);
    frame->argumentCount = argumentCount;
    g_VMArguments = frame->arguments;
    g_VMArgumentCount = argumentCount;
    VM_SetCurrentSelf(frame->self);

    if ((code->flags & CODE_FLAG_NO_LOCALS) != 0) {
        frame->locals = nullptr;
        frame->localsGiven = 1;
    } else if (locals != nullptr) {
        frame->locals = locals;
        frame->localsGiven = 1;
    } else {
        frame->locals = VM_CreateLocals(code->locals);
        frame->localsGiven = 0;
    }
    ++frame->nestedCalls;
    return reinterpret_cast<uint8_t*>(record);
}
