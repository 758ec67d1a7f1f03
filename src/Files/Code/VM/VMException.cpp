// Script exceptions: the exception value, the search for a handler, resuming in the loops and reference errors.
#include "Files/Code/VM/VMException.h"

#include <cstdio>

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Struct/JSConversions.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/VM/ExceptionStruct.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMState.h"

VMUnwindState g_VMUnwind = {RValue_MakeUndefined(), false, false, nullptr, nullptr, 0, nullptr, 0, -1, false};

namespace {

// Offset of a try record without a catch or finally block.
constexpr int32_t kNoBlock = -1;

RValue g_UnhandledHandler = RValue_MakeUndefined();

// The exception value and the installed handler live outside any collected object.
void MarkExceptionRoots(void*)
{
    GC_MarkRootValue(&g_VMUnwind.exceptionValue);
    GC_MarkRootValue(&g_UnhandledHandler);
}

void KeepExceptionRoots()
{
    GC_AddRootSource(&MarkExceptionRoots, nullptr);
}

VMCallRecord* CallerRecord(const VMFrame* frame, const VMCallRecord* record)
{
    if (record->previous == VM_CALL_RECORD_NONE) {
        return nullptr;
    }
    return reinterpret_cast<VMCallRecord*>(frame->AtDistance(record->previous));
}

bool HasBlock(const VMTryRecord* tryRecord)
{
    return tryRecord->catchOffset != kNoBlock || tryRecord->finallyOffset != kNoBlock;
}

// The try record that handles an exception in this frame: the innermost call level that has try
// records holds it, when its innermost record has a catch or finally block. *callsToClose receives
// the number of script calls above that level.
VMTryRecord* FindHandler(const VMFrame* frame, int32_t* callsToClose)
{
    VMCallRecord* record = frame->callRecord;
    int32_t open = frame->nestedCalls;
    *callsToClose = 0;
    while (record != nullptr && open > 0 && record->tryChain == nullptr) {
        record = CallerRecord(frame, record);
        --open;
        ++*callsToClose;
    }
    if (record == nullptr || record->tryChain == nullptr || !HasBlock(record->tryChain)) {
        return nullptr;
    }
    return record->tryChain;
}

// The byte offset of the instruction before the frame's pc (the call a closed script call returns
// after), or -1.
int32_t OffsetBeforePc(const VMFrame* frame)
{
    const VMThreadedCode* form = frame->form;
    const int32_t pc = frame->Pc();
    if (form == nullptr || pc <= 0 || pc > form->size || (pc & 3) != 0) {
        return -1;
    }
    const int32_t index = form->offsetMap[pc / 4];
    return index > 0 && index <= form->count ? form->check.Offset(index - 1) : -1;
}

void OpenHandler(VMFrame* frame, int32_t callsToClose)
{
    for (int32_t i = 0; i < callsToClose; ++i) {
        VM_LeaveFrame(nullptr, frame);
    }
    // The stack the handler resumes on is what the running instruction left, or, where script calls
    // were closed, what the call that opened them left below its arguments.
    g_VMUnwind.liveOffset = callsToClose > 0 ? OffsetBeforePc(frame) : frame->InstructionOffset();
    g_VMUnwind.fromTry = true;
    const VMTryRecord* handler = frame->callRecord->tryChain;
    frame->JumpTo(handler->catchOffset != kNoBlock ? handler->catchOffset : handler->finallyOffset);
    g_VMUnwind.target = frame;
    const bool lost = handler->resumeOffset == VM_TRY_RESUME_LOST;
    g_VMUnwind.resume = lost ? nullptr : frame->AtDistance(handler->resumeOffset);
    g_VMUnwind.savedArgumentCount = handler->argumentCount;
    g_VMUnwind.savedArguments = reinterpret_cast<RValue*>(frame->AtDistance(handler->argumentsOffset));
    g_VMUnwind.savedContextDepth = handler->contextDepth;
    g_VMUnwind.unwinding = true;
}

// The script text of a value into out (a copy cut to its size); false when it has none.
bool TextOf(const RValue* value, char (&out)[kVMErrorTextBytes])
{
    RValue text = RValue_MakeUndefined();
    const bool done = F_JS_ToString(&text, value) == JS_CONVERT_DONE && text.Kind() == KIND_STRING;
    const char* chars = done ? RValue_StringText(&text) : nullptr;
    std::snprintf(out, sizeof out, "%s", chars != nullptr ? chars : "");
    RValue_Free(&text);
    return done;
}

// Nothing catches the exception value: an exception struct leaves as a KVTDLException, any other
// value becomes a run-time error naming it (and its call stack, when it carries one).
void RaiseUnhandled()
{
    const RValue* value = &g_VMUnwind.exceptionValue;
    if (ExceptionStruct_Is(value)) {
        throw KVTDLException(*value);
    }
    KVObjectBase* object = value->Kind() == KIND_OBJECT ? value->obj : nullptr;
    char text[kVMErrorTextBytes];
    const bool hasText = TextOf(value, text);
    // A struct without a text of its own (an Error struct has no "toString") is named by its message.
    const RValue* named = object != nullptr ? object->FindVarByName("message") : nullptr;
    if ((!hasText || text[0] == '\0') && named != nullptr) {
        TextOf(named, text);
    }
    const RValue* callstack = object != nullptr ? object->FindVarByName("callstack") : nullptr;
    if (callstack != nullptr) {
        char stack[kVMErrorTextBytes];
        TextOf(callstack, stack);
        VM_Error("Unable to find a handler for exception %s\n%s\n", text, stack);
    } else {
        VM_Error("Unable to find a handler for exception %s\n", text);
    }
}

// Whether the handler the frame goes on at may resume at the unwinding's position: a position
// inside the running call's part of the stack whose layout there the code's check knows the
// handler by (see VMStackCheck::Resume).
bool ResumesOnCheckedStack(VMFrame* frame, int32_t liveOffset, bool fromTry)
{
    const uint8_t* resume = g_VMUnwind.resume;
    VMThreadedCode* form = frame->form;
    if (resume == nullptr || form == nullptr || resume > frame->Floor() || resume - VM_VALUE_SLOT < frame->stackBase ||
        liveOffset < 0 || liveOffset >= form->size || (liveOffset & 3) != 0) {
        return false;
    }
    const int32_t liveIndex = form->offsetMap[liveOffset / 4];
    return liveIndex >= 0 && liveIndex < form->count &&
           form->Resume(liveIndex, frame->Floor() - resume, frame->Pc(), fromTry);
}

}  // namespace

void Exception_NoteWithRecord(VMFrame* frame, const uint8_t* recordEnd)
{
    for (VMTryRecord* record = frame->callRecord != nullptr ? frame->callRecord->tryChain : nullptr; record != nullptr;
         record = record->link) {
        if (record->resumeOffset != VM_TRY_RESUME_LOST && recordEnd > frame->AtDistance(record->resumeOffset)) {
            record->resumeOffset = VM_TRY_RESUME_LOST;
        }
    }
}

void Exception_SetValue(const RValue* value)
{
    RValue_Set(&g_VMUnwind.exceptionValue, value);
    KeepExceptionRoots();
}

void Exception_Unwind()
{
    VMFrame* current = g_VMCurrentFrame;
    for (VMFrame* frame = current; frame != nullptr; frame = frame->outer) {
        int32_t callsToClose = 0;
        if (FindHandler(frame, &callsToClose) != nullptr) {
            OpenHandler(frame, callsToClose);
            return;
        }
    }
    g_VMCurrentFrame = current;
    g_VMUnwind.unwinding = false;
    RaiseUnhandled();
}

void Exception_StoreCaught(const RValue* value)
{
    Exception_SetValue(value);
    g_VMUnwind.inThrow = true;
    g_ArrayIndexError.pending = false;
    g_VariableTargetNotFound = false;
    Exception_Unwind();
}

bool VM_HasActiveTry()
{
    for (const VMFrame* frame = g_VMCurrentFrame; frame != nullptr; frame = frame->outer) {
        for (const VMCallRecord* record = frame->callRecord; record != nullptr; record = CallerRecord(frame, record)) {
            for (const VMTryRecord* tryRecord = record->tryChain; tryRecord != nullptr; tryRecord = tryRecord->link) {
                if (HasBlock(tryRecord)) {
                    return true;
                }
            }
        }
    }
    return false;
}

void JS_ThrowReferenceError(const char* message)
{
    RValue error = RValue_MakeUndefined();
    ErrorStruct_CreateReferenceError(&error, message);
    Exception_SetValue(&error);
    RValue_Free(&error);
    g_VMUnwind.inThrow = true;
    Exception_Unwind();
}

bool Exception_ResumeInFrame(VMFrame* frame, uint8_t** stackPointer)
{
    if (g_VMUnwind.target != frame) {
        return false;
    }
    const int32_t liveOffset = g_VMUnwind.liveOffset >= 0 ? g_VMUnwind.liveOffset : frame->InstructionOffset();
    const bool fromTry = g_VMUnwind.fromTry;
    g_VMUnwind.liveOffset = -1;
    g_VMUnwind.fromTry = false;
    if (!ResumesOnCheckedStack(frame, liveOffset, fromTry)) {
        g_VMUnwind.unwinding = false;
        *stackPointer = VM_ExecutionError(frame,
                                          "Execution Error - the exception handler at offset %d of %s would resume on "
                                          "a stack the code's check did not see there",
                                          frame->Pc(), frame->Name() != nullptr ? frame->Name() : "<unknown>");
        return true;
    }
    *stackPointer = g_VMUnwind.resume - VM_VALUE_SLOT;
    RValue copy = RValue_MakeUndefined();
    RValue_CopyInit(&copy, &g_VMUnwind.exceptionValue);
    VMStack_Write(*stackPointer, copy);
    g_VMUnwind.unwinding = false;
    frame->argumentCount = g_VMUnwind.savedArgumentCount;
    frame->arguments = g_VMUnwind.savedArguments;
    // Contexts pushed inside the try block and left behind by a native exception are dropped.
    const int32_t depth = GC_GetContextDepth();
    if (depth > g_VMUnwind.savedContextDepth) {
        GC_PopContext(depth - g_VMUnwind.savedContextDepth);
    }
    return true;
}

bool Exception_CatchInLoop(VMFrame* frame, const KVTDLException& exception, uint8_t** stackPointer)
{
    g_VMCurrentFrame = frame;
    if (!VM_HasActiveTry()) {
        return false;
    }
    Exception_StoreCaught(&exception.Value());
    if (!g_VMUnwind.unwinding || !Exception_ResumeInFrame(frame, stackPointer)) {
        // The handler is in an outer frame (or the report returned): this frame's code is over.
        *stackPointer = VM_AbortFrame(frame);
    }
    return true;
}

const RValue* Exception_GetUnhandledHandler()
{
    return &g_UnhandledHandler;
}

void Exception_SetUnhandledHandler(const RValue* handler, RValue* previous)
{
    RValue_Free(previous);
    *previous = g_UnhandledHandler;
    g_UnhandledHandler = RValue_MakeUndefined();
    RValue_CopyInit(&g_UnhandledHandler, handler);
    KeepExceptionRoots();
}
