// Inline fast paths of local-variable reads and stores: scalars through the frame's slot cache.
//
// Local access is the hottest work of the interpreter. These paths cover the case where the general
// access (VMVariables.h) ends in a plain 16-byte move: a number or other scalar read from, or stored
// over a scalar in, a local the frame's slot cache knows, or an existing element of such an array
// local. They look nothing up and change nothing when they return null or false: callers then run
// the general access, which also fills the cache.
#pragma once

#include <cstdint>

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/Value/RefArray.h"

// The scalar that reading local id (element index, or ARRAY_NO_INDEX) gives, or null.
inline const RValue* VM_LocalScalar(VMFrame* frame, int32_t id, int32_t index)
{
    KVObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->slotCount <= 0) {
        return nullptr;
    }
    const RValue* variable = frame->localSlots.Cached(locals, id);
    if (variable == nullptr) {
        return nullptr;
    }
    if (index == ARRAY_NO_INDEX) {
        return variable->IsScalar() ? variable : nullptr;
    }
    return RValue_ScalarElement(variable, index);
}

// Stores the scalar value into local id (element index, or ARRAY_NO_INDEX) when that is a plain move;
// false, with nothing changed, when the value is left to the general store.
inline bool VM_StoreLocalScalar(VMFrame* frame, int32_t id, int32_t index, const RValue* value)
{
    KVObjectBase* locals = frame->locals;
    if (!value->IsScalar() || locals == nullptr || locals->slotCount <= 0) {
        return false;
    }
    RValue* variable = frame->localSlots.Cached(locals, id);
    if (variable == nullptr) {
        return false;
    }
    if (index == ARRAY_NO_INDEX) {
        // The common store over a scalar local, kept inline.
        if (!variable->IsScalar()) {
            return false;
        }
        *variable = *value;
        return true;
    }
    return RValue_SetIndexedScalar(variable, value, index);
}
