// The with-block instructions and the gathering of their instances.
#include "Files/Code/VM/VMWith.h"

#include "Files/Code/VM/WithGathering.h"

#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMStackCheck.h"
#include "Files/Code/VM/VMStackNeed.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace {

// The stack grows downward in 8-byte words, so a record of n words covers n * 8 bytes up from the
// stack pointer: 40 for the list form, 32 for the pair and 24 for the single one.
constexpr size_t kWord = sizeof(uint64_t);
// Words of a with record that walks a list (marker, end, list, other, self), and of one that holds
// the second of two instances (that instance, 0, other, self).
constexpr int64_t kListRecordWords = 5;
constexpr int64_t kPairRecordWords = 4;
// The plain record of 0, other and self. It is also the tail of the pair record, which shrinks to
// it once its top instance is popped.
constexpr int64_t kSingleRecordWords = 3;

uint8_t* PushWord(uint8_t* stackPointer, const void* word)
{
    return VMStack_Push(stackPointer, reinterpret_cast<uint64_t>(word));
}

// Enters the block for the gathered instances, or branches past it when there are none.
uint8_t* EnterBlock(uint32_t word, uint8_t* stackPointer, VMFrame* frame, WithGathering* gathering)
{
    // The position noted is the one before the pushes, just past the record to come; DoPopEnv
    // works out the same address from the record's length.
    Exception_NoteWithRecord(frame, stackPointer);
    KVObjectBase* savedSelf = frame->self;
    KVObjectBase* savedOther = frame->other;
    stackPointer = PushWord(stackPointer, savedSelf);
    stackPointer = PushWord(stackPointer, savedOther);
    const int32_t count = gathering->Count();
    // Even an empty block gets a whole record, because the branch lands on the popenv, which pops
    // one in any case. Self and other keep their values.
    if (count == 0) {
        stackPointer = PushWord(stackPointer, nullptr);
        VM_TakeBranch(word, frame);
        return stackPointer;
    }
    if (count <= 2) {
        // The 0 goes below the second instance: popenv takes a non-zero top word as the next one
        // to visit and finds the 0 on the pass after that. Two gathered as A, B are visited in
        // that order.
        stackPointer = PushWord(stackPointer, nullptr);
        if (count == 2) {
            stackPointer = PushWord(stackPointer, gathering->At(1));
        }
        frame->self = gathering->At(0);
    } else {
        // Taking the list out of the gathering keeps its destructor from freeing it; the record
        // owns it from here on and popenv frees it.
        KVObjectBase** list = gathering->TakeList();
        // The last gathered is visited first; the walk goes on from the entry before it.
        stackPointer = PushWord(stackPointer, list);
        // For A, B and C the list is {0, A, B, C} and count is 3: self starts as C and the stored
        // end points at C's entry, so popenv steps back to B, then to A, then to the 0.
        stackPointer = PushWord(stackPointer, list + count);
        stackPointer = VMStack_Push(stackPointer, VM_WITH_LIST_MARKER);
        frame->self = list[count];
    }
    frame->other = savedSelf;
    return stackPointer;
}

// One object visited once as self, with the old self as other.
uint8_t* EnterOnce(uint8_t* stackPointer, VMFrame* frame, KVObjectBase* self, KVObjectBase* other)
{
    // No VM_WithVisits test is made on this path: self, other or a struct is entered as it stands.
    // The 0 on top makes popenv end the block after this one pass.
    Exception_NoteWithRecord(frame, stackPointer);
    stackPointer = PushWord(stackPointer, frame->self);
    stackPointer = PushWord(stackPointer, frame->other);
    stackPointer = PushWord(stackPointer, nullptr);
    frame->self = self;
    frame->other = other;
    return stackPointer;
}

uint8_t* EnterStruct(uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = VMStack_Value(stackPointer);
    if (value->Kind() != KIND_OBJECT || value->obj == nullptr) {
        // The refused value is freed before the error is raised, since nothing pops it later.
        RValue_Free(VMStack_Value(stackPointer));
        return VM_ExecutionError(frame, "FOo");
    }
    KVObjectBase* object = value->obj;
    return EnterOnce(stackPointer + VM_VALUE_SLOT, frame, object, frame->self);
}

// The with-target of a stack value (-9): an id, a struct to visit once, or nothing.
uint8_t* EnterValueTarget(uint32_t word, uint8_t* stackPointer, VMFrame* frame, int32_t* target, bool* entered)
{
    RValue value;
    std::memcpy(&value, stackPointer, sizeof value);
    stackPointer += VM_VALUE_SLOT;
    *entered = false;
    switch (value.Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        *target = RValue_ToInt32(&value);
        // The number is copied out first, since a string's text may go with the value. With
        // entered still false, DoPushEnv goes on to its own switch with the new target.
        RValue_Free(&value);
        return stackPointer;
    case KIND_OBJECT:
        if (value.obj != nullptr) {
            *entered = true;
            return EnterOnce(stackPointer, frame, value.obj, frame->self);
        }
        break;
    case KIND_UNDEFINED:
        break;
    default:
        RValue_Free(&value);
        VM_Error("invalid with reference");
        break;
    }
    // Undefined and a null object count as zero instances, as does a refused kind should the
    // report return. The empty record is pushed and the branch taken, so the caller has nothing
    // left to do.
    WithGathering none;
    *entered = true;
    return EnterBlock(word, stackPointer, frame, &none);
}

uint8_t* RestoreAndPop(uint8_t* savedOtherSlot, VMFrame* frame)
{
    // Self was pushed before other, so other lies at the lower address and self one word above it.
    frame->other = VMStack_Read<KVObjectBase*>(savedOtherSlot);
    frame->self = VMStack_Read<KVObjectBase*>(savedOtherSlot + kWord);
    return savedOtherSlot + 2 * kWord;
}

}  // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    if ((word & VM_PUSHENV_STRUCT) != 0) {
        return EnterStruct(stackPointer, frame);
    }
    int32_t target = VMStack_Read<int32_t>(stackPointer);
    stackPointer += sizeof(int32_t);
    // Whether a value must follow depends on the number just popped, so it is checked here. The
    // report covers both entries, the int32 and the value slot.
    if (target == VMSCOPE_STACK_TARGET && !frame->Holds(stackPointer, VM_VALUE_SLOT)) {
        return VM_StackUnderflow(frame, stackPointer - sizeof(int32_t), sizeof(int32_t) + VM_VALUE_SLOT);
    }
    // A -9 the code did not push as a constant takes a value the code's check did not see.
    if (target == VMSCOPE_STACK_TARGET && !VM_CheckKnowsTarget(frame)) {
        return VM_RefuseUnknownTarget(frame, target);
    }
    // A value that itself converts to -9 is not resolved a second time: no case below takes it,
    // and the default gathers nothing for it.
    if (target == VMSCOPE_STACK_TARGET) {
        bool entered = false;
        stackPointer = EnterValueTarget(word, stackPointer, frame, &target, &entered);
        if (entered) {
            return stackPointer;
        }
    }
    WithGathering gathering;
    switch (target) {
    case TARGET_SELF:
    case VMSCOPE_BUILTIN:
        return EnterOnce(stackPointer, frame, frame->self, frame->self);
    case TARGET_OTHER:
        // Both arguments are read before EnterOnce changes the frame, so the old other becomes
        // self and the old self becomes other.
        return EnterOnce(stackPointer, frame, frame->other, frame->self);
    case VMSCOPE_LOCAL:
        return VM_ExecutionError(frame, "Cannot use local in with statement");
    case TARGET_GLOBAL:
        return VM_ExecutionError(frame, "Cannot use global in with statement");
    case TARGET_ALL:
        With_GatherAll(&gathering);
        break;
    default:
        // From INSTANCE_ID_BASE up the number is an instance id and gives one instance at most;
        // from 0 up to there it is an object index. What is left, such as -4, gathers nothing.
        if (target >= INSTANCE_ID_BASE) {
            CInstance* instance = Instance_Find(target);
            if (VM_WithVisits(instance)) {
                gathering.Add(instance);
            }
        } else if (target >= 0) {
            With_GatherObject(target, frame->self, frame->other, &gathering);
        }
        break;
    }
    // The set is fixed at this point: popenv walks the record alone, so instances created in the
    // body are not visited.
    return EnterBlock(word, stackPointer, frame, &gathering);
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    const bool leave = ((word >> VMI_FIRST_TYPE_SHIFT) & 0xFF) == VM_POPENV_LEAVE_TYPES;
    // An object's address is neither 0 nor -1, so this one word tells the three record shapes
    // apart.
    const auto top = VMStack_Read<int64_t>(stackPointer);
    // The smallest record was there (the instruction's need); a longer shape must be there whole.
    const int64_t recordWords = top == VM_WITH_LIST_MARKER ? kListRecordWords : top != 0 ? kPairRecordWords : 0;
    if (!frame->Holds(stackPointer, recordWords * static_cast<int64_t>(kWord))) {
        return VM_StackUnderflow(frame, stackPointer, recordWords * static_cast<int64_t>(kWord));
    }
    // A single record has recordWords 0, as it needs no further check, so the maximum brings it
    // back to its real 3 words.
    Exception_NoteWithRecord(frame, stackPointer + std::max(recordWords, kSingleRecordWords) * static_cast<int64_t>(kWord));
    if (top == VM_WITH_LIST_MARKER) {
        auto** end = VMStack_Read<KVObjectBase**>(stackPointer + kWord);
        auto** list = VMStack_Read<KVObjectBase**>(stackPointer + 2 * kWord);
        if (!leave) {
            --end;
            if (*end != nullptr) {
                // The record stays on the stack for the next pass, so the moved end has to be
                // written back or the same instance would come up again.
                VMStack_Write(stackPointer + kWord, end);
                frame->self = *end;
                VM_TakeBranch(word, frame);
                return stackPointer;
            }
        }
        MEMORY_FREE(list);
        return RestoreAndPop(stackPointer + 3 * kWord, frame);
    }
    if (top != 0) {
        if (!leave) {
            // Popping this word leaves a single record, so the next popenv sees 0 and ends the
            // block.
            frame->self = VMStack_Read<KVObjectBase*>(stackPointer);
            VM_TakeBranch(word, frame);
            return stackPointer + kWord;
        }
        stackPointer += kWord;
    }
    return RestoreAndPop(stackPointer + kWord, frame);
}
