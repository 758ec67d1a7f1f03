// The break instruction: the breakpoint stop and the sub-operations that are not array helpers.
#include "Files/Code/VM/VMBreak.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMArrayHelpers.h"
#include "Files/Code/VM/VMBreakpoints.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMQuietErrors.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMStackNeed.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// pushref: the operand's top byte is the reference's type; 14 and 15 name the two kinds of asset
// reference that have tags of their own, every other type t is tagged 0x1000000 + t.
constexpr uint32_t kRefTypeShift = 24;
constexpr uint32_t kRefIndexMask = 0xFFFFFF;
constexpr uint32_t kRefTypeFirstSpecial = 14;
constexpr uint32_t kRefTypeSecondSpecial = 15;
constexpr uint32_t kRefTagSecondSpecial = 0x4000004;
constexpr uint32_t kRefTagBase = 0x1000000;

// A condition's value counts as true above this.
constexpr double kConditionTrueAbove = 0.5;

uint8_t* PushBool(uint8_t* stackPointer, bool value)
{
    return VMStack_Push(stackPointer, static_cast<int32_t>(value ? 1 : 0));
}

uint8_t* PushRef(uint8_t* stackPointer, const uint32_t* operand)
{
    const uint32_t word = *operand;
    const uint32_t type = word >> kRefTypeShift;
    uint32_t tag = kRefTagBase + type;
    if (type == kRefTypeFirstSpecial) {
        tag = INSTANCE_REF_TAG;
    } else if (type == kRefTypeSecondSpecial) {
        tag = kRefTagSecondSpecial;
    }
    return VMStack_Push(stackPointer, RValue_MakeRef(tag, static_cast<int32_t>(word & kRefIndexMask)));
}

uint8_t* IsNullish(uint8_t* stackPointer)
{
    const RValue top = VMStack_Read<RValue>(stackPointer);
    const bool nullish = top.Kind() == KIND_UNDEFINED || (top.Kind() == KIND_PTR && top.ptr == nullptr);
    return PushBool(stackPointer, nullish);
}

uint8_t* SetStatic(uint8_t* stackPointer, VMFrame* frame)
{
    if (KVObjectBase* statics = Code_GetStaticStruct(frame->code)) {
        RValue_SetReal(statics->GetOrCreateVarById(CODE_STATIC_INIT_MARKER_ID), 1.0);
    }
    return stackPointer;
}

uint8_t* IsStaticOk(uint8_t* stackPointer, VMFrame* frame)
{
    KVObjectBase* statics = Code_GetStaticStruct(frame->code);
    return PushBool(stackPointer, statics != nullptr && statics->FindVar(CODE_STATIC_INIT_MARKER_ID) != nullptr);
}

// Whether a stop at address is taken: always without a table entry or condition; otherwise when
// the condition's value is above 0.5 or evaluating it raised an error. The condition runs from a
// copy, since the debugger may change the table while it runs; the error flag is as it was after.
bool ConditionHolds(uint64_t address)
{
    const VMBreakpoint* entry = VM_FindBreakpoint(address);
    if (entry == nullptr || entry->condition == nullptr || entry->conditionSize == 0) {
        return true;
    }
    const uint32_t size = entry->conditionSize;
    auto* copy = static_cast<uint8_t*>(MEMORY_ALLOC(size));
    if (copy == nullptr) {
        return true;
    }
    std::memcpy(copy, entry->condition, size);
    const bool savedFlag = Code_HasPendingError();
    Code_SetPendingError(false);
    RValue result = RValue_MakeUndefined();
    double value = 0.0;
    {
        Debug_EvaluateProgram(&result, copy, size);
        if (!Code_HasPendingError()) {
            VMQuietErrorScope quiet;
            value = RValue_ToReal(&result);
        }
    }
    const bool raised = Code_HasPendingError();
    RValue_Free(&result);
    MEMORY_FREE(copy);
    Code_SetPendingError(savedFlag);
    return raised || value > kConditionTrueAbove;
}

// Puts the break words back however the stop ends, unless breakpoints are suspended.
class BreakWordsBack {
public:
    BreakWordsBack() = default;
    ~BreakWordsBack() { VM_InsertBreakpointWords(); }
    BreakWordsBack(const BreakWordsBack&) = delete;
    BreakWordsBack& operator=(const BreakWordsBack&) = delete;
};

// Runs the instruction at the frame's pc (the one the break word stood for) in place.
uint8_t* RunReplaced(uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t pc = frame->Pc();
    const uint32_t word = frame->CodeWords()[pc / 4];
    const uint32_t* operand = frame->CodeWords() + pc / 4 + 1;
    // A break word with no saved word behind it stands for nothing: running it would only stop again.
    if ((word >> VMI_OPCODE_SHIFT) == VMOP_BREAK && (word & VMI_SHORT_MASK) == VMBREAK_BREAKPOINT) {
        frame->JumpTo(pc + 4);
        return stackPointer;
    }
    frame->JumpTo(pc + static_cast<int32_t>(VMInstr_Length(word)));
    g_VMCurrentFrame = frame;
    if (pc + static_cast<int32_t>(VMInstr_Length(word)) > frame->codeSize) {
        return VM_TruncatedInstruction(word, stackPointer, operand, frame);
    }
    VMHandler handler = VM_GetHandlerForWord(word);
    if (handler == nullptr) {
        handler = &VM_UnregisteredInstruction;
    }
    // The loop checked the break word's need, not the replaced instruction's.
    if (const int32_t need = VMInstr_StackNeed(word, operand); !frame->Holds(stackPointer, need)) {
        return VM_StackUnderflow(frame, stackPointer, need);
    }
    return handler(word, stackPointer, operand, frame);
}

uint8_t* Breakpoint(uint8_t* stackPointer, VMFrame* frame, bool reexecute)
{
    const int32_t breakOffset = frame->InstructionOffset();
    const uint64_t address =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frame->CodeWords())) + static_cast<uint32_t>(breakOffset);
    // The words come out before the condition runs: a condition that reaches this breakpoint again
    // would otherwise evaluate itself without end.
    VM_RestoreBreakpointWords();
    BreakWordsBack back;
    const bool taken = ConditionHolds(address);
    if (reexecute) {
        frame->JumpTo(breakOffset);
    }
    if (taken) {
        Debug_SetProfilerSuspended(true);
        if (Debug_IsConnected()) {
            Debug_WaitWhilePaused();
        }
    }
    if (!reexecute || frame->CodeWords() == nullptr || breakOffset < 0 || breakOffset + 4 > frame->codeSize) {
        return stackPointer;
    }
    return RunReplaced(stackPointer, frame);
}

}  // namespace

uint8_t* DoBreak(uint32_t subOperation, uint32_t, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame,
                 bool reexecute)
{
    switch (subOperation) {
    case VMBREAK_BREAKPOINT:
        return Breakpoint(stackPointer, frame, reexecute);
    case VMBREAK_PUSHREF:
        return PushRef(stackPointer, operand);
    case VMBREAK_ISNULLISH:
        return IsNullish(stackPointer);
    case VMBREAK_RESTOREAREF:
        return VM_BreakRestoreArrayRef(stackPointer);
    case VMBREAK_SAVEAREF:
        return VM_BreakSaveArrayRef(stackPointer);
    case VMBREAK_SETSTATIC:
        return SetStatic(stackPointer, frame);
    case VMBREAK_ISSTATICOK:
        return IsStaticOk(stackPointer, frame);
    case VMBREAK_SETOWNER:
        return VM_BreakSetOwner(stackPointer);
    case VMBREAK_PUSHAC:
        return VM_BreakPushArrayContainer(stackPointer, frame);
    case VMBREAK_POPAF:
        return VM_BreakPopArrayElement(stackPointer, frame);
    case VMBREAK_PUSHAF:
        return VM_BreakPushArrayElement(stackPointer, frame);
    case VMBREAK_CHKINDEX:
        return VM_BreakCheckIndex(stackPointer, frame);
    default:
        return VM_ExecutionError(frame, "Unhandled break instruction %08x", subOperation);
    }
}

uint8_t* VM_BreakHandler(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    if ((word >> VMI_OPCODE_SHIFT) != VMOP_BREAK) {
        return DoPopNull(word, stackPointer, operand, frame);
    }
    return DoBreak(word & VMI_SHORT_MASK, (word >> VMI_FIRST_TYPE_SHIFT) & 0xFF, stackPointer, operand, frame, true);
}

void VM_RegisterBreakInstructions()
{
    VM_RegisterHandler(VMH_BREAK, &VM_BreakHandler);
}
