// Inline fast paths of local-variable reads and stores: scalars in the call's slots (or the locals object's cached slots).
//
// Local access is the hottest work of the interpreter. These paths cover the case where the general
// access (VMVariables.h) ends in a plain 16-byte move: a number or other scalar read from, or stored
// over a scalar in, a local, or an existing element of such an array local. They change nothing
// when they return null or false: callers then run the general access (which also makes a local
// never written, and fills the locals object's cache).
#pragma once

#include <cstdint>

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/Value/RefArray.h"

// The slot of the local a step names, when the running call keeps its locals in slots; else null.
[[gnu::always_inline]] inline RValue* VM_StepLocal(const VMFrame* frame, const VMThreadedStep* step)
{
    return frame->slots != nullptr && step->local >= 0 ? frame->slots + step->local : nullptr;
}

// Where local id lives when that is known without making anything: its slot (also while unset), or
// the variable the locals object's cache knows; null otherwise.
inline RValue* VM_KnownLocal(VMFrame* frame, int32_t id)
{
    if (frame->slots != nullptr) {
        const int32_t k = frame->form->LocalIndex(id);
        return k >= 0 ? frame->slots + k : nullptr;
    }
    KVObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->slotCount <= 0) {
        return nullptr;
    }
    return frame->localSlots.Cached(locals, id);
}

// The scalar that reading a local variable (element index, or ARRAY_NO_INDEX) gives, or null.
inline const RValue* VM_ScalarOf(const RValue* variable, int32_t index)
{
    if (variable == nullptr) {
        return nullptr;
    }
    if (index == ARRAY_NO_INDEX) {
        return variable->IsScalar() ? variable : nullptr;
    }
    return RValue_ScalarElement(variable, index);
}

// Stores the scalar value into a local variable (element index, or ARRAY_NO_INDEX) when that is a
// plain move; false, with nothing changed, when the value is left to the general store.
inline bool VM_StoreScalarInto(RValue* variable, int32_t index, const RValue* value)
{
    if (variable == nullptr || !value->IsScalar()) {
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

// The scalar that reading local id (element index, or ARRAY_NO_INDEX) gives, or null.
inline const RValue* VM_LocalScalar(VMFrame* frame, int32_t id, int32_t index)
{
    return VM_ScalarOf(VM_KnownLocal(frame, id), index);
}

// Stores the scalar value into local id (element index, or ARRAY_NO_INDEX) when that is a plain move;
// false, with nothing changed, when the value is left to the general store.
inline bool VM_StoreLocalScalar(VMFrame* frame, int32_t id, int32_t index, const RValue* value)
{
    return value->IsScalar() && VM_StoreScalarInto(VM_KnownLocal(frame, id), index, value);
}
