// Inline fast paths of local-variable reads and stores: scalars through the frame's slot cache.
//
// Local access is the hottest work of the interpreter. These paths cover the case where the general
// access (VMVariables.h) ends in a plain 16-byte move: a number or other scalar read from, or stored
// over a scalar in, an existing local or an existing element of an array local. They change nothing
// and return null or false when the general access is needed, so callers fall back to it unchanged.
#pragma once

#include <cstdint>

#include "Files/Code/Object/KVObjectBase.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/Value/RefArray.h"

// The scalar that reading local id (element index, or ARRAY_NO_INDEX) gives, or null.
inline const RValue* VM_LocalScalar(VMFrame* frame, int32_t id, int32_t index)
{
    KVObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->slotCount <= 0) {
        return nullptr;
    }
    const RValue* variable = frame->localSlots.Find(locals, id);
    if (variable == nullptr) {
        return nullptr;
    }
    if (index == ARRAY_NO_INDEX) {
        return variable->IsScalar() ? variable : nullptr;
    }
    return RValue_ScalarElement(variable, index);
}

// Stores the scalar value into local id (element index, or ARRAY_NO_INDEX) when that is a plain move;
// false otherwise, when the value is left to the general store. The local is made when missing, as
// the general store would make it.
inline bool VM_StoreLocalScalar(VMFrame* frame, int32_t id, int32_t index, const RValue* value)
{
    KVObjectBase* locals = frame->locals;
    if (!value->IsScalar() || locals == nullptr || locals->slotCount <= 0) {
        return false;
    }
    RValue* variable = frame->localSlots.FindOrCreate(locals, id);
    return variable != nullptr && RValue_SetIndexedScalar(variable, value, index);
}
