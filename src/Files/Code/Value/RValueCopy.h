// RValueCopy: the copy of a value with its reference (RValue_CopyInit), inline for the interpreter's pushes.
#pragma once

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Value/RValue.h"

// An object reference stored into dst: the barrier sees it stored into the current context object.
inline void RValue_TakeObjectRef(RValue* dst, KVObjectBase* object)
{
    dst->obj = object;
    if (object != nullptr) {
        GC_WriteBarrier(GC_GetContext(), object);
    }
}

// RValue_CopyInit with its common kinds inline: a kind holding no reference is its bytes, an object
// takes its reference here; strings and arrays go the general way.
inline void RValue_CopyInitInline(RValue* dst, const RValue* src)
{
    const RValue copy = *src;
    if (!copy.KindIn(KIND_MASK_REFERENCE)) {
        *dst = copy;
        return;
    }
    if (copy.Kind() != KIND_OBJECT) {
        RValue_CopyInit(dst, src);
        return;
    }
    dst->i64 = 0;
    dst->flags = copy.flags;
    dst->kind = copy.kind;
    RValue_TakeObjectRef(dst, copy.obj);
}
