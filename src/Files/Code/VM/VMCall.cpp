// Calls out of byte code: built-ins by index, scripts, extension functions, and opening a byte-code call in the frame.
#include "Files/Code/VM/VMCall.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/VM/ProfilerScope.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/VM/VMArguments.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Extension/ExtensionCall.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Platform/Console.h"

#include <algorithm>

namespace {

// Byte-code calls leave the interpreter here along two paths. Built-ins and extension functions
// run to completion at once, reading their arguments directly from the value stack, and their
// result then takes the arguments' place. Scripts open inside the running frame instead: room is
// made, missing arguments are padded, the caller's state is saved in a call record, and the
// frame's fields are switched to the callee. Each function hands back the stack pointer to
// continue with, and growth can move the block, so a caller must go on with the returned pointer
// and not its old one.
int32_t ArgumentCountOf(uint32_t word)
{
    return static_cast<int32_t>(word & VMI_SHORT_MASK);
}

// Room for extra bytes below the stack pointer plus a call record and the red zone, grown in whole
// growth steps when short.
uint8_t* MakeRoomBelow(uint8_t* stackPointer, VMFrame* frame, int64_t extra)
{
    // The record and red zone are counted even when extra is 0, so padding leaves space for the
    // record that follows.
    const int64_t needed = extra + static_cast<int64_t>(sizeof(VMCallRecord)) + VM_STACK_RED_ZONE;
    const int64_t available = stackPointer - frame->stackBase;
    if (!frame->InRedZone(stackPointer) && available >= needed) {
        return stackPointer;
    }
    const int64_t shortfall = needed - available;
    // Rounds up to whole steps: a shortfall of 1 byte gives one step, VM_STACK_GROWTH + 1 gives
    // two. The minimum of one covers a pointer in the red zone whose shortfall is zero or
    // negative.
    const int64_t steps = std::max<int64_t>(1, (shortfall + VM_STACK_GROWTH - 1) / VM_STACK_GROWTH);
    return VM_GrowStack(stackPointer, frame, static_cast<int32_t>(steps * VM_STACK_GROWTH));
}

void FreeArguments(uint8_t* stackPointer, int32_t count)
{
    RValue* arguments = VMStack_Value(stackPointer);
    for (int32_t i = 0; i < count; ++i) {
        RValue_Free(&arguments[i]);
        // Leaves the slot valid after its release, because some paths free the same arguments
        // twice: VM_CallBuiltin does so before its error and again when it places undefined.
        arguments[i] = RValue_MakeUndefined();
    }
}

}  // namespace

uint8_t* VM_ReplaceArgumentsWithResult(uint8_t* stackPointer, int32_t count, const RValue& result)
{
    FreeArguments(stackPointer, count);
    // With 3 arguments the result lands two slots up, over argument 2; with 0 the offset is -1
    // slot, which pushes a new value.
    uint8_t* slot = stackPointer + VM_VALUE_SLOT * (count - 1);
    // A bitwise move: the slot now owns whatever result held, so the caller must not free result
    // afterwards.
    std::memcpy(slot, &result, sizeof(RValue));
    return slot;
}

uint8_t* VM_ReplaceArgumentsWithUndefined(uint8_t* stackPointer, int32_t count)
{
    return VM_ReplaceArgumentsWithResult(stackPointer, count, RValue_MakeUndefined());
}

uint8_t* VM_PadArguments(uint8_t* stackPointer, int32_t* argumentCount, int32_t declared, VMFrame* frame)
{
    const int32_t missing = declared - *argumentCount;
    // Surplus arguments are kept: 5 passed to code declaring 3 gives -2 here, and the count stays
    // 5.
    if (missing <= 0) {
        return stackPointer;
    }
    stackPointer = MakeRoomBelow(stackPointer, frame, static_cast<int64_t>(VM_VALUE_SLOT) * missing);
    if (stackPointer == nullptr) {
        return nullptr;
    }
    uint8_t* lowered = stackPointer - VM_VALUE_SLOT * missing;
    // The two ranges overlap when more arguments are present than missing, hence memmove. With 1
    // given and 3 declared, argument 0 moves down two slots and entries 1 and 2 are the added
    // ones.
    std::memmove(lowered, stackPointer, static_cast<size_t>(VM_VALUE_SLOT) * static_cast<size_t>(*argumentCount));
    RValue* added = VMStack_Value(lowered) + *argumentCount;
    for (int32_t i = 0; i < missing; ++i) {
        // Overwritten without a release: any old bits here belong to values that were moved down
        // and are still owned there.
        added[i] = RValue_MakeUndefined();
    }
    *argumentCount = declared;
    return lowered;
}

uint8_t* VM_CallBuiltin(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const int32_t argumentCount = ArgumentCountOf(word);
    const auto index = static_cast<int32_t>(*operand);
    const FunctionRecord* record = Function_GetRecord(index);
    if (record == nullptr || record->function == nullptr) {
        // Released before the error is raised, so the slots already hold undefined if it unwinds.
        FreeArguments(stackPointer, argumentCount);
        VM_Error("attempting to call invalid function with script index %d", index);
        return VM_ReplaceArgumentsWithUndefined(stackPointer, argumentCount);
    }
    RValue result = RValue_MakeUndefined();
    {
        const ProfilerScope zone(PROFILER_KIND_BUILTIN, static_cast<uint32_t>(index));
        CurrentBuiltinScope current(record);
        StackTraceScope trace(record->name, STACK_TRACE_NO_LINE);
        GCContextScope context(nullptr);
        // The built-in gets a pointer into the value stack itself, not a copy of the arguments.
        Function_Invoke(record->function, Function_DeclaredForCall(record), result, Object_AsInstance(frame->self),
                        Object_AsInstance(frame->other), argumentCount, VMStack_Value(stackPointer));
    }
    // Makes this frame current again in case the built-in ran something that changed it.
    g_VMCurrentFrame = frame;
    if (g_VMUnwind.unwinding) {
        // The handler's loop takes the stack from the try block's position: the arguments are
        // released here, where their slots are known.
        RValue_Free(&result);
        FreeArguments(stackPointer, argumentCount);
        return stackPointer;
    }
    return VM_ReplaceArgumentsWithResult(stackPointer, argumentCount, result);
}

uint8_t* VM_CallScriptById(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const auto id = static_cast<int32_t>(*operand);
    // An id without a script needs no check here, since VM_CallScript handles null. Null locals
    // let the callee's own locals be opened.
    return VM_CallScript(Script_Get(Function_ScriptIndexFromId(id)), ArgumentCountOf(word), stackPointer, frame,
                         nullptr);
}

uint8_t* VM_CallExtensionById(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const int32_t argumentCount = ArgumentCountOf(word);
    const auto id = static_cast<int32_t>(*operand);
    RValue result = RValue_MakeUndefined();
    Extension_Call(frame->self, frame->other, Function_ExtensionIndexFromId(id), argumentCount,
                   VMStack_Value(stackPointer), &result);
    g_VMCurrentFrame = frame;
    if (g_VMUnwind.unwinding) {
        RValue_Free(&result);
        return stackPointer;
    }
    return VM_ReplaceArgumentsWithResult(stackPointer, argumentCount, result);
}

uint8_t* VM_CallScript(CScript* script, int32_t argumentCount, uint8_t* stackPointer, VMFrame* frame,
                       KVObjectBase* locals, CScriptRef* method)
{
    if (script == nullptr) {
        FreeArguments(stackPointer, argumentCount);
        return VM_ExecutionError(frame, "call to non-existent script\n");
    }
    CCode* code = script->GetCode();
    // VM_CallScriptCode makes the same test, but the flags of code are read before that call.
    if (code == nullptr || code->buffer == nullptr) {
        return VM_ReplaceArgumentsWithUndefined(stackPointer, argumentCount);
    }
    if (g_VMTrace) {
        DebugConsole->Output("script call = %s\n", script->name != nullptr ? script->name : "");
    }
    if ((code->flags & CODE_FLAG_CONSTRUCTOR) != 0 && g_VMConstructionsInProgress == 0) {
        VM_Error("calling a constructor directly - constructors should only be called using new");
    }
    // The returned pointer does not tell an opened call from a refused or aborted one; a rise in
    // nestedCalls does.
    const int32_t openBefore = frame->nestedCalls;
    uint8_t* calleeStack = VM_CallScriptCode(code, argumentCount, stackPointer, frame, locals);
    // Once the call is open, the frame's locals and arguments are the callee's, with padding
    // included. Without the count test, a failed call would attach the arguments object to the
    // caller's locals.
    if ((code->flags & CODE_FLAG_BUILDS_ARGUMENTS) != 0 && frame->nestedCalls > openBefore) {
        Arguments_AttachToLocals(frame->locals, method, frame->argumentCount, frame->arguments);
    }
    return calleeStack;
}

uint8_t* VM_CallScriptCode(CCode* code, int32_t argumentCount, uint8_t* stackPointer, VMFrame* frame,
                           KVObjectBase* locals)
{
    if (code == nullptr || code->buffer == nullptr) {
        return VM_ReplaceArgumentsWithUndefined(stackPointer, argumentCount);
    }
    // The threaded form is built on first entry and kept in the buffer for later calls.
    if (code->buffer->threaded == nullptr) {
        code->buffer->BuildThreadedCode();
    }
    VMThreadedCode* form = code->buffer->threaded;
    if (form == nullptr || !form->Enter(code->codeOffset)) {
        // The callee may not run from its start: reported as the call's fault.
        FreeArguments(stackPointer, argumentCount);
        return VM_RefuseCodeEntry(frame, code);
    }
    // Given locals are the call's; otherwise its locals open in slots below its record when it
    // keeps them there.
    const int32_t slotCount = locals == nullptr ? VM_LocalSlotCount(code, form) : -1;
    // A negative slotCount means the locals do not live in slots, so it must reserve 0 bytes and
    // not a negative amount.
    const int64_t slotBytes = static_cast<int64_t>(VM_VALUE_SLOT) * std::max(0, slotCount);
    // The record and the slots go below the (padded) arguments: room for all of them first.
    const int32_t missing = std::max(0, code->arguments - argumentCount);
    uint8_t* moved = MakeRoomBelow(stackPointer, frame, static_cast<int64_t>(VM_VALUE_SLOT) * missing + slotBytes);
    if (moved != nullptr) {
        // Updates argumentCount as well: 1 passed to code declaring 3 becomes 3, the count stored
        // in the frame below.
        moved = VM_PadArguments(moved, &argumentCount, code->arguments, frame);
    }
    if (moved == nullptr) {
        // No memory for the call (already reported): the frame cannot go on.
        return VM_AbortFrame(frame);
    }
    stackPointer = moved;

    auto* record = reinterpret_cast<VMCallRecord*>(stackPointer - sizeof(VMCallRecord));
    // Must come before LoadCode, JumpTo and the field changes below, because it reads the caller's
    // code, position, arguments, locals and previous record from the frame.
    VM_WriteCallRecord(record, frame);
    frame->LoadCode(code);
    frame->JumpTo(code->codeOffset);
    // A new record lies below its caller's.
    SUPPORT_ASSERT(frame->callRecord == nullptr || record < frame->callRecord);
    frame->callRecord = record;
    frame->arguments = VMStack_Value(stackPointer);
    frame->argumentCount = argumentCount;
    // The callee starts with the caller's self; CallByteCode replaces it after the call has
    // opened.
    VM_SetCurrentSelf(frame->self);

    // Drops the caller's slots, already noted in the record, so the branches that use no slots do
    // not inherit them.
    frame->slots = nullptr;
    frame->slotCount = 0;
    // Tested first, so this flag wins over both a given locals object and slots.
    if ((code->flags & CODE_FLAG_NO_LOCALS) != 0) {
        frame->locals = nullptr;
        frame->localsGiven = 1;
    } else if (locals != nullptr) {
        frame->locals = locals;
        frame->localsGiven = 1;
    } else if (slotCount >= 0) {
        frame->locals = nullptr;
        frame->localsGiven = 0;
        frame->slotCount = slotCount;
        frame->slots = reinterpret_cast<RValue*>(VMFrame::FloorOf(record, slotCount));
        // The slots are raw stack memory that may hold old bits, so they are cleared before the
        // callee can read them.
        VM_ClearLocalSlots(frame->slots, slotCount);
    } else {
        frame->locals = code->locals > 0 ? VM_CreateLocals(code->locals) : nullptr;
        frame->localsGiven = 0;
    }
    // With no slots the floor is the record itself; otherwise it is the lowest slot, and the
    // callee's values go below it.
    frame->floor = VMFrame::FloorOf(record, frame->slotCount);
    ++frame->nestedCalls;
    // Closed by VM_LeaveFrame.
    if (g_ProfilerActive) {
        Debug_ProfilerPush(PROFILER_KIND_CODE, static_cast<uint32_t>(code->index));
    }
    return frame->floor;
}

// Expects a code with a buffer. A missing threaded form separates code that could not be checked
// from code whose start offset was refused.
uint8_t* VM_RefuseCodeEntry(VMFrame* frame, const CCode* code)
{
    const char* name = code->name != nullptr ? code->name : "<unknown>";
    if (code->buffer->threaded == nullptr) {
        return VM_ExecutionError(frame, "Execution Error - the code of %s could not be checked", name);
    }
    return VM_ExecutionError(frame,
                             "Execution Error - %s starts at offset %d, which other code of its block reaches with "
                             "values on the stack",
                             name, code->codeOffset);
}

void VM_WriteCallRecord(VMCallRecord* record, const VMFrame* frame)
{
    // Stored as a distance from the top, not a pointer, so it stays right when the block grows and
    // moves.
    const int32_t previous =
        frame->callRecord != nullptr ? frame->DistanceFromTop(frame->callRecord) : VM_CALL_RECORD_NONE;
    // The bad-jump step is no place to resume, so it is saved as null; the return offset is
    // recorded either way.
    const VMThreadedStep* returnStep =
        frame->next != nullptr && frame->next != &g_VMBadJumpStep ? frame->next : nullptr;
    VM_FillCallRecord(record, frame, frame->Pc(), previous, returnStep);
}
