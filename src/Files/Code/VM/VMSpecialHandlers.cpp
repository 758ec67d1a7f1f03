// The threaded form's dedicated handlers and its handlers for malformed code.
#include "Files/Code/VM/VMSpecialHandlers.h"

#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/Value/RefArray.h"

namespace {

// The layout a pop into a local reads: where the value lies, and the index (or ARRAY_NO_INDEX). False
// when the scope is not the locals (an instance, or a popped scope naming something else).
bool LocateLocalStore(uint32_t reference, uint8_t* stackPointer, uint8_t** value, int32_t* index)
{
    if ((reference & VMREF_INSTANCE_SCOPE) != 0) {
        return false;
    }
    uint8_t* top = stackPointer;
    *index = ARRAY_NO_INDEX;
    if ((reference & VMREF_NO_INDEX) == 0) {
        *index = VMStack_Read<int32_t>(top);
        top += sizeof(int32_t);
    }
    if ((reference & VMREF_SCOPE_IN_WORD) == 0) {
        // A scope taken from the stack decides by itself; only the locals are stored here.
        if (VMStack_Read<int32_t>(top) != VMSCOPE_LOCAL) {
            return false;
        }
        top += sizeof(int32_t);
    }
    *value = top;
    return true;
}

RValue StoredValue(uint32_t reference, const uint8_t* slot)
{
    RValue value = VMStack_Read<RValue>(slot);
    if ((reference & VMREF_FOR_WRITE) != 0) {
        value.flags &= ~VMREF_CLEARED_VALUE_FLAG;
    }
    return value;
}

// The store through the general routine, out of line so that the common case needs no frame.
[[gnu::noinline]] uint8_t* PopToLocalGeneral(uint32_t word, uint8_t* stackPointer, const uint32_t* operand,
                                             VMFrame* frame)
{
    const uint32_t reference = *operand;
    uint8_t* slot = nullptr;
    int32_t index = ARRAY_NO_INDEX;
    if (!LocateLocalStore(reference, stackPointer, &slot, &index)) {
        return DoPop(word, stackPointer, operand, frame);
    }
    RValue value = StoredValue(reference, slot);
    VM_StoreLocal(frame, static_cast<int32_t>(reference & VMREF_ID_MASK), index, &value);
    RValue_Free(&value);
    VMStack_Write(slot, RValue_MakeUndefined());
    return slot + VM_VALUE_SLOT;
}

}  // namespace

uint8_t* VM_PopToLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const uint32_t reference = *operand;
    uint8_t* slot = nullptr;
    int32_t index = ARRAY_NO_INDEX;
    if (LocateLocalStore(reference, stackPointer, &slot, &index)) {
        // A scalar moved into a scalar local needs neither the general store nor a release.
        const RValue value = StoredValue(reference, slot);
        if (VM_StoreLocalScalar(frame, static_cast<int32_t>(reference & VMREF_ID_MASK), index, &value)) {
            VMStack_Write(slot, RValue_MakeUndefined());
            return slot + VM_VALUE_SLOT;
        }
    }
    return PopToLocalGeneral(word, stackPointer, operand, frame);
}

uint8_t* VM_WidenInt32(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame*)
{
    const auto integer = VMStack_Read<int32_t>(stackPointer);
    // The 4-byte slot becomes the kind word of a 16-byte value whose payload and flags lie below it.
    stackPointer -= VM_VALUE_SLOT - sizeof(int32_t);
    VMStack_Write<double>(stackPointer, static_cast<double>(integer));
    VMStack_Write<uint32_t>(stackPointer + offsetof(RValue, flags), 0);
    VMStack_Write<uint32_t>(stackPointer + offsetof(RValue, kind), KIND_NUMBER);
    return stackPointer;
}

uint8_t* VM_TruncatedInstruction(uint32_t word, uint8_t*, const uint32_t*, VMFrame* frame)
{
    VM_Error("Execution Error - instruction %08x at offset %d of %s runs past the end of the code", word,
             frame->InstructionOffset(), frame->Name() != nullptr ? frame->Name() : "<unknown>");
    return VM_AbortFrame(frame);
}

uint8_t* VM_UnregisteredInstruction(uint32_t word, uint8_t*, const uint32_t*, VMFrame* frame)
{
    VM_Error("Execution Error - no handler for instruction %08x at offset %d of %s", word, frame->InstructionOffset(),
             frame->Name() != nullptr ? frame->Name() : "<unknown>");
    return VM_AbortFrame(frame);
}
