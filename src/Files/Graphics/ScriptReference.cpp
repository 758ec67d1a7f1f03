// Script_CheckReference: which values may be stored where a script hook goes.
#include "Files/Graphics/ScriptReference.h"

// Sorts values by kind into possible script hooks and others, and raises a script error for the
// others. Plain numbers pass without a lookup, so a caller still has to handle an index that names
// no script.
bool Script_IsReference(const RValue& value)
{
    switch (value.Kind()) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return true;
    case KIND_OBJECT:
        return value.obj != nullptr && value.obj->kind == OBJECT_KIND_METHOD;
    case KIND_REF:
        // Only the upper 32 bits, the tag, are compared; the index below them is not checked.
        return static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32) == VM_SCRIPT_REF_TAG;
    default:
        return false;
    }
}

bool Script_CheckReference(const RValue& value, const char* name)
{
    if (Script_IsReference(value)) {
        return true;
    }
    VM_Error("%s :: invalid script reference", name);
    return false;
}
