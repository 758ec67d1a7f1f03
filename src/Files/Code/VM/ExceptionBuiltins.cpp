// The try, catch, finally and throw built-ins, and the unhandled-exception handler built-in.
#include "Files/Code/VM/ExceptionBuiltins.h"

#include <algorithm>

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Value/ArgumentReaders.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMStackCheck.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Struct/Method.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps a chain of try records for each call level, linked through the frame's callRecord:
// entering a try pushes a record, and leaving it pops the record and restores self and other. A
// throw stores its value, sets the inThrow flag of g_VMUnwind and passes control to
// Exception_Unwind. The end of a catch clears that flag, and the end of a finally tests it to
// decide whether unwinding goes on. Installing the unhandled-exception handler does not touch the
// try chain.
constexpr int32_t kNoBlock = -1;

// Returns null when the allocation fails. The record is filled in but not yet put on the chain,
// which the caller does. Stack positions are kept as distances from the top of this frame, so they
// have meaning only together with the same frame.
VMTryRecord* NewTryRecord(VMFrame* frame, RValue* args, int argc, int32_t catchOffset, int32_t finallyOffset)
{
    auto* record = static_cast<VMTryRecord*>(MEMORY_ALLOC(sizeof(VMTryRecord)));
    if (record == nullptr) {
        return nullptr;
    }
    record->link = frame->callRecord->tryChain;
    record->self = frame->self;
    record->other = frame->other;
    // The handler resumes with the exception value where this call's result would be.
    record->resumeOffset = frame->DistanceFromTop(args + std::max(argc, 0));
    record->catchOffset = catchOffset;
    record->finallyOffset = finallyOffset;
    record->argumentCount = frame->argumentCount;
    record->argumentsOffset = frame->DistanceFromTop(frame->arguments);
    // The call of this built-in pushed one context of its own.
    record->contextDepth = std::max(GC_GetContextDepth() - 1, 0);
    return record;
}

}  // namespace

BUILTIN_FUNCTION(F_TryHook)
{
    VMFrame* frame = g_VMCurrentFrame;
    // The record measures args against this frame's stack, so a call whose arguments lie elsewhere
    // is ignored.
    if (frame == nullptr || frame->callRecord == nullptr || frame->stackBase == nullptr || !frame->InBlock(args)) {
        return;
    }
    // The handlers resume on this call's stack: only those the code's check followed there from it.
    const int32_t catchOffset = argc > 0 ? KVGetInt32(args, 0) : kNoBlock;
    const int32_t finallyOffset = argc > 1 ? KVGetInt32(args, 1) : kNoBlock;
    // Checked before the record is made, so a rejected pair of offsets leaves the chain as it was.
    if (!VM_CheckedTryHook(frame, catchOffset, finallyOffset)) {
        VM_Error("try at offset %d of %s names handlers at offsets %d and %d that the code's check did not follow there",
                 frame->InstructionOffset(), frame->Name() != nullptr ? frame->Name() : "<unknown>", catchOffset,
                 finallyOffset);
        return;
    }
    if (VMTryRecord* record = NewTryRecord(frame, args, argc, catchOffset, finallyOffset)) {
        frame->callRecord->tryChain = record;
    }
}

BUILTIN_FUNCTION(F_TryUnhook)
{
    VMFrame* frame = g_VMCurrentFrame;
    if (frame == nullptr || frame->callRecord == nullptr || frame->callRecord->tryChain == nullptr) {
        return;
    }
    VMTryRecord* record = frame->callRecord->tryChain;
    frame->callRecord->tryChain = record->link;
    frame->self = record->self;
    frame->other = record->other;
    VM_SetCurrentSelf(frame->self);
    // Freed last, because link, self and other are still read from the record after it is
    // unlinked.
    MEMORY_FREE(record);
}

BUILTIN_FUNCTION(F_Throw)
{
    const RValue undefined = RValue_MakeUndefined();
    Exception_SetValue(argc > 0 ? &args[0] : &undefined);
    // The value and the flag have to be set before the unwind, which can leave by a native
    // exception and not come back here.
    g_VMUnwind.inThrow = true;
    Exception_Unwind();
}

BUILTIN_FUNCTION(F_FinishCatch)
{
    // With the flag down, a finally block that ends after this catch falls through, since
    // F_FinishFinally then returns at once.
    g_VMUnwind.inThrow = false;
    g_VMUnwind.target = nullptr;
    // The catch block has its own copy; nothing needs the exception value any more.
    RValue_SetUndefined(&g_VMUnwind.exceptionValue);
}

BUILTIN_FUNCTION(F_FinishFinally)
{
    if (!g_VMUnwind.inThrow) {
        return;
    }
    Exception_Unwind();
    RValue_Set(&result, &g_VMUnwind.exceptionValue);
}

BUILTIN_FUNCTION(F_ExceptionUnhandledHandler)
{
    RValue handler = RValue_MakeUndefined();
    // A call without arguments points at the undefined local, so it acts like passing undefined:
    // both branches are skipped and undefined is installed.
    const RValue* given = argc > 0 ? &args[0] : &handler;
    const uint32_t kind = given->Kind();
    if (given->KindIn(KIND_MASK_NUMERIC) || kind == KIND_REF) {
        const int32_t index = kind == KIND_REF ? given->i32 : KVGetInt32(args, 0);
        if (!VM_IsFunctionIndexCallable(index) ||
            !Method_MakeForFunctionIndex(&handler, index, Instance_AsObject(self), Instance_AsObject(other))) {
            VM_Error("attempting to call invalid function with script index %d", index);
            return;
        }
    } else if (kind != KIND_UNDEFINED) {
        if (!VM_IsCallable(given)) {
            VM_Error("argument needs to be callable");
            return;
        }
        RValue_CopyInit(&handler, given);
    }
    // The error exits return before this call, so a rejected argument leaves the installed handler
    // in place.
    Exception_SetUnhandledHandler(&handler, &result);
    RValue_Free(&handler);
}
