// Operands of the operator instructions: reading typed and variable slots, ownership and string parsing.
#include "Files/Code/VM/VMOperand.h"

#include "Files/Code/VM/VMStack.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/StringNumbers.h"

// Built at compile time, so it is ready before any code runs. Kinds not named here stay malformed,
// as does an unset value. Bools map to real because a bool value's payload is a double, unlike a
// bool stack slot, which ReadOther reads as an int32.
constinit const VMKindMap VM_ARITHMETIC_KINDS = [] {
    VMKindMap map = VMKindMap::Malformed();
    map.kinds[KIND_NUMBER] = {VMOPERAND_REAL, VMFAULT_NONE};
    map.kinds[KIND_BOOL] = {VMOPERAND_REAL, VMFAULT_NONE};
    map.kinds[KIND_STRING] = {VMOPERAND_STRING, VMFAULT_NONE};
    map.kinds[KIND_INT32] = {VMOPERAND_INT32, VMFAULT_NONE};
    map.kinds[KIND_INT64] = {VMOPERAND_INT64, VMFAULT_NONE};
    map.kinds[KIND_ARRAY] = {VMOPERAND_NONE, VMFAULT_ARRAY};
    map.kinds[KIND_PTR] = {VMOPERAND_NONE, VMFAULT_POINTER};
    map.kinds[KIND_UNDEFINED] = {VMOPERAND_NONE, VMFAULT_UNDEFINED};
    map.kinds[KIND_REF] = {VMOPERAND_NONE, VMFAULT_REFERENCE};
    return map;
}();

uint8_t* VMOperand::ReadOther(uint8_t* slot, uint32_t declaredType)
{
    switch (declaredType) {
    case VMTYPE_FLOAT:
        type = VMOPERAND_FLOAT;
        single = VMStack_Read<float>(slot);
        break;
    case VMTYPE_INT64:
        type = VMOPERAND_INT64;
        i64 = VMStack_Read<int64_t>(slot);
        break;
    case VMTYPE_BOOL:
        type = VMOPERAND_BOOL;
        i32 = VMStack_Read<int32_t>(slot);
        break;
    case VMTYPE_STRING:
    case VMTYPE_DEBUG_STRING:
        type = VMOPERAND_STRING;
        text = VMStack_Read<RefString*>(slot);
        // The text member is for reading; m_record marks the reference as owned and due for
        // release.
        m_record = text;
        break;
    default:
        type = VMOPERAND_NONE;
        break;
    }
    // The slot is stepped over even when its type computes nothing, so the next operand is still
    // found.
    return slot + VM_SLOT_SIZE[declaredType & VMI_TYPE_MASK];
}

void VMOperand::ReleaseOwned()
{
    // Clearing the pointers makes a second release, such as the destructor's, do nothing.
    if (m_record != nullptr) {
        RefString::DecRef(m_record);
        m_record = nullptr;
    }
    if (m_value != nullptr) {
        RValue_Free(m_value);
        m_value = nullptr;
    }
}

RefString* VMOperand::TakeString()
{
    // Ownership is dropped without a release, so the caller must take over the reference; use this
    // only on string operands.
    RefString* record = type == VMOPERAND_STRING ? text : nullptr;
    m_record = nullptr;
    m_value = nullptr;
    return record;
}

const char* VMOperand::Text() const
{
    return text != nullptr ? text->text : nullptr;
}

uint32_t VMOperand::TextLength() const
{
    return text != nullptr && text->text != nullptr ? text->Length() : 0;
}

bool VMOperand::ParseReal()
{
    bool failed = false;
    const double parsed = String_ToReal(Text(), true, &failed);
    // On failure the operand keeps its string and type.
    if (failed) {
        return false;
    }
    // The string may go only after parsing, which reads its text.
    Release();
    type = VMOPERAND_REAL;
    real = parsed;
    return true;
}
