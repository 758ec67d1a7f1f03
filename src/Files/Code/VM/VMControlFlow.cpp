// Branches with the message pump, return and exit, and the registration of the control-flow family.
#include "Files/Code/VM/VMControlFlow.h"

#include "Files/Code/VM/VMCallHandler.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMWith.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Support/Support_Time.h"

#include <cstring>

namespace {

void DrainWhenDue();

// Game-thread state: the interpreter runs on the main thread only.
VMMessagePump g_Pump = &DrainWhenDue;
int64_t g_LastDrain = 0;  // Time_GetMicroseconds of the default pump's last drain
VMMessageDrain g_Drain = nullptr;  // the shell's window-queue drain, installed at start-up


void DrainWhenDue()
{
    const int64_t now = Time_GetMicroseconds();
    if (now - g_LastDrain >= VM_MESSAGE_DRAIN_MICROSECONDS) {
        g_LastDrain = now;
        if (g_Drain != nullptr) {
            g_Drain();
        }
    }
}

uint8_t* PopBool(uint8_t* stackPointer, bool* value)
{
    *value = VMStack_Read<int32_t>(stackPointer) != 0;
    return stackPointer + sizeof(int32_t);
}

// What b, bt and bf do once counted: Decide(word, stack pointer, frame) -> stack pointer.
using BranchDecision = uint8_t* (*)(uint32_t word, uint8_t* stackPointer, VMFrame* frame);

uint8_t* Always(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    VM_TakeBranch(word, frame);
    return stackPointer;
}

uint8_t* WhenTrue(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    bool value = false;
    stackPointer = PopBool(stackPointer, &value);
    if (value) {
        VM_TakeBranch(word, frame);
    }
    return stackPointer;
}

uint8_t* WhenFalse(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    bool value = false;
    stackPointer = PopBool(stackPointer, &value);
    if (!value) {
        VM_TakeBranch(word, frame);
    }
    return stackPointer;
}

// The branch that falls on a multiple of the interval serves the window first. Out of line, so that
// the other branches run without saving anything around the pump's call.
template <BranchDecision Decide>
[[gnu::noinline]] uint8_t* PumpThenBranch(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    g_Pump();
    return Decide(word, stackPointer, frame);
}

// Every branch counts, taken or not; the window is served at each multiple of the interval.
template <BranchDecision Decide>
inline uint8_t* CountThenBranch(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    if ((++g_VMBranchCount & (VM_MESSAGE_PUMP_INTERVAL - 1)) == 0) {
        return PumpThenBranch<Decide>(word, stackPointer, frame);
    }
    return Decide(word, stackPointer, frame);
}

uint32_t FirstType(uint32_t word)
{
    return (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
}

// Pops the returned slot as a full value, so that the caller always receives a variable slot: a
// typed slot becomes the value of its type (a string slot passes its reference on); ret.e and
// types without a slot return undefined.
uint8_t* PopAsValue(uint8_t* stackPointer, uint32_t type, RValue* value)
{
    switch (type) {
    case VMTYPE_DOUBLE:
        *value = RValue_MakeReal(VMStack_Read<double>(stackPointer));
        break;
    case VMTYPE_FLOAT:
        *value = RValue_MakeReal(VMStack_Read<float>(stackPointer));
        break;
    case VMTYPE_INT32:
        *value = RValue_MakeInt32(VMStack_Read<int32_t>(stackPointer));
        break;
    case VMTYPE_INT64:
        *value = RValue_MakeInt64(VMStack_Read<int64_t>(stackPointer));
        break;
    case VMTYPE_BOOL:
        *value = RValue_MakeBool(VMStack_Read<int32_t>(stackPointer) != 0);
        break;
    case VMTYPE_VARIABLE:
        std::memcpy(value, stackPointer, sizeof(RValue));
        break;
    case VMTYPE_STRING:
    case VMTYPE_DEBUG_STRING:
        *value = RValue_MakeUndefined();
        value->str = VMStack_Read<RefString*>(stackPointer);
        value->kind = KIND_STRING;
        break;
    default:
        *value = RValue_MakeUndefined();
        break;
    }
    return stackPointer + VM_SLOT_SIZE[type];
}

}  // namespace

uint64_t g_VMBranchCount = 0;

VMMessageDrain VM_SetMessageDrain(VMMessageDrain drain)
{
    const VMMessageDrain previous = g_Drain;
    g_Drain = drain;
    return previous;
}

void VM_DrainMessages()
{
    if (g_Drain != nullptr) {
        g_Drain();
    }
}

VMMessagePump VM_SetMessagePump(VMMessagePump pump)
{
    VMMessagePump previous = g_Pump;
    g_Pump = pump != nullptr ? pump : &DrainWhenDue;
    return previous;
}

uint8_t* VM_TakeCountedBranch(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    VM_CountedBranch(word, frame, true);
    return stackPointer;
}

void VM_CountedBranch(uint32_t word, VMFrame* frame, bool take)
{
    if ((++g_VMBranchCount & (VM_MESSAGE_PUMP_INTERVAL - 1)) == 0) {
        g_Pump();
    }
    if (take) {
        VM_TakeBranch(word, frame);
    }
}

uint64_t VM_GetBranchCount()
{
    return g_VMBranchCount;
}

void VM_TakeBranch(uint32_t word, VMFrame* frame)
{
    // In the threaded loop the branch's step is the one before the next (a fused run has moved the
    // next step past its branch) and holds the target resolved when the form was built.
    if (frame->next != nullptr && frame->next != &g_VMBadJumpStep) {
        const int32_t target = frame->next[-1].target;
        if (target >= 0) {
            frame->next = frame->form->steps + target;
            return;
        }
    }
    frame->JumpTo(frame->Pc() - 4 + VM_BranchOffset(word) * 4);
}

uint8_t* DoBranch(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return CountThenBranch<&Always>(word, stackPointer, frame);
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return CountThenBranch<&WhenTrue>(word, stackPointer, frame);
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return CountThenBranch<&WhenFalse>(word, stackPointer, frame);
}

uint8_t* DoRet(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    RValue value = RValue_MakeUndefined();
    stackPointer = PopAsValue(stackPointer, FirstType(word), &value);
    if (frame->nestedCalls == 0) {
        frame->JumpTo(frame->codeSize);
        frame->returned = 1;
        return VMStack_Push(stackPointer, value);
    }
    const bool byteCodeCall = frame->callRecord != nullptr && frame->callRecord->code != nullptr;
    uint8_t* callerTop = VM_LeaveFrame(stackPointer, frame);
    if (!byteCodeCall) {
        RValue_Free(&value);
        return callerTop;
    }
    // The value takes the slot of the closed call's last argument.
    return VMStack_Push(callerTop, value);
}

uint8_t* DoExit(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    if (frame->nestedCalls == 0) {
        frame->JumpTo(frame->codeSize);
        return stackPointer;
    }
    return VMStack_Push(VM_LeaveFrame(stackPointer, frame), RValue_MakeUndefined());
}

void VM_RunMessagePump()
{
    g_Pump();
}

void VM_RegisterControlFlowHandlers()
{
    VM_RegisterHandler(VMH_BRANCH, &DoBranch);
    VM_RegisterHandler(VMH_BRANCH_TRUE, &DoBranchTrue);
    VM_RegisterHandler(VMH_BRANCH_FALSE, &DoBranchFalse);
    VM_RegisterHandler(VMH_CALL, &DoCall);
    VM_RegisterHandler(VMH_PUSH_ENV, &DoPushEnv);
    VM_RegisterHandler(VMH_POP_ENV, &DoPopEnv);
    VM_RegisterHandler(VMH_RET, &DoRet);
    VM_RegisterHandler(VMH_EXIT, &DoExit);
}
