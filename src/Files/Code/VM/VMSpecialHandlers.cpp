// The threaded form's dedicated handlers and its handlers for malformed code.
#include "Files/Code/VM/VMSpecialHandlers.h"

#include "Files/Code/VM/VMError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/Value/RefArray.h"

uint8_t* VM_PopToLocal(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const uint32_t reference = *operand;
    if ((reference & VMREF_INSTANCE_SCOPE) != 0) {
        return DoPop(word, stackPointer, operand, frame);  // the scope names an instance, not the locals
    }
    uint8_t* top = stackPointer;
    const auto id = static_cast<int32_t>(reference & VMREF_ID_MASK);
    int32_t index = ARRAY_NO_INDEX;
    if ((reference & VMREF_NO_INDEX) == 0) {
        index = VMStack_Read<int32_t>(top);
        top += sizeof(int32_t);
    }
    if ((reference & VMREF_SCOPE_IN_WORD) == 0) {
        // A scope taken from the stack decides by itself; only the locals are stored here.
        if (VMStack_Read<int32_t>(top) != VMSCOPE_LOCAL) {
            return DoPop(word, stackPointer, operand, frame);
        }
        top += sizeof(int32_t);
    }
    RValue value = VMStack_Read<RValue>(top);
    if ((reference & VMREF_FOR_WRITE) != 0) {
        value.flags &= ~VMREF_CLEARED_VALUE_FLAG;
    }
    // A scalar moved into a scalar local needs neither the general store nor a release.
    if (!VM_StoreLocalScalar(frame, id, index, &value)) {
        VM_StoreLocal(frame, id, index, &value);
        RValue_Free(&value);
    }
    VMStack_Write(top, RValue_MakeUndefined());
    return top + VM_VALUE_SLOT;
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
             frame->instructionOffset, frame->name != nullptr ? frame->name : "<unknown>");
    return VM_AbortFrame(frame);
}

uint8_t* VM_UnregisteredInstruction(uint32_t word, uint8_t*, const uint32_t*, VMFrame* frame)
{
    VM_Error("Execution Error - no handler for instruction %08x at offset %d of %s", word, frame->instructionOffset,
             frame->name != nullptr ? frame->name : "<unknown>");
    return VM_AbortFrame(frame);
}
