// RValue operations: copy, assignment, reference taking and release, kind names and setters.
#include "Files/Code/Value/RValue.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/RValueCopy.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"

namespace {

// Kind names, indexed by kind; kind 6 is named by its object (see RValue_KindName).
constexpr const char* kKindNames[] = {
    "number", "string", "array", "ptr",   "vec3", "undefined", "struct",   "int32",
    "vec4",   "vec44",  "int64", "accessor", "null", "bool",  "iterator", "ref",
};

// The collected object a collected-kind value leads to: an array's holder, else the object.
KVObjectBase* CollectedTarget(const RValue* v)
{
    // A null array record yields a null target; an accessor takes the last line, its payload being
    // read as an object pointer.
    if (v->Kind() == KIND_ARRAY) {
        return RefArray_HolderObject(v->arr);
    }
    return v->obj;
}

void SetPlain(RValue* v, int64_t payload, uint32_t kind)
{
    // The release must come first, since it reads the old kind and payload that the next lines
    // overwrite.
    RValue_Free(v);
    v->i64 = payload;
    v->flags = 0;
    v->kind = kind;
}

}  // namespace

void RValue_CopyRef(RValue* dst, const RValue* src)
{
    switch (src->Kind()) {
    case KIND_STRING:
        dst->str = src->str;
        if (src->str != nullptr) {
            src->str->IncRef();
        }
        break;
    case KIND_ARRAY:
        dst->arr = src->arr;
        if (src->arr != nullptr) {
            // The count is what later makes another frame clone before writing: one holder gives
            // 1, this copy makes it 2, and a write under a different owner stamp then copies the
            // array.
            if (g_ArrayCopyOnWrite) {
                ++src->arr->refCount;
                if (src->arr->owner == 0) {
                    src->arr->owner = g_CurrentArrayOwner;
                }
            }
            GC_WriteBarrier(GC_GetContext(), RefArray_HolderObject(src->arr));
        }
        break;
    case KIND_OBJECT:
        RValue_TakeObjectRef(dst, src->obj);
        break;
    default:
        break;
    }
}

void RValue_CopyInit(RValue* dst, const RValue* src)
{
    // The local copy lets dst and src be the same slot; otherwise zeroing the payload below would
    // erase the source too.
    RValue copy = *src;
    dst->i64 = 0;
    dst->flags = copy.flags;
    dst->kind = copy.kind;
    if (copy.KindIn(KIND_MASK_REFERENCE)) {
        RValue_CopyRef(dst, &copy);
    } else {
        dst->i64 = copy.i64;
    }
}

void RValue_Set(RValue* dst, const RValue* src)
{
    if (dst == src) {
        return;
    }
    // Copied first: releasing dst may drop the last reference to what src points at.
    RValue copy = *src;
    // Kept because the collector note at the end needs the old target after dst's kind has been
    // overwritten.
    RValue old = *dst;
    if (old.KindIn(KIND_MASK_REFERENCE)) {
        // A string the copy shares must survive the release of dst.
        if (copy.Kind() == KIND_STRING && copy.str != nullptr) {
            // Counted before the release: if dst holds the only reference and src is a bare copy
            // of it, the count goes 1, 2, 1 instead of reaching 0. The early return avoids
            // counting it again in RValue_CopyRef.
            copy.str->IncRef();
            RValue_Free(dst);
            dst->flags = copy.flags;
            dst->kind = copy.kind;
            dst->str = copy.str;
            return;
        }
        RValue_Free(dst);
    }
    dst->flags = copy.flags;
    dst->kind = copy.kind;
    if (copy.KindIn(KIND_MASK_REFERENCE)) {
        RValue_CopyRef(dst, &copy);
        return;
    }
    if (copy.Kind() == KIND_UNDEFINED && old.KindIn(KIND_MASK_COLLECTED)) {
        GC_NoteGenerationWritten(CollectedTarget(&old));
    }
    dst->i64 = copy.i64;
}

void RValue_Free(RValue* v)
{
    // Objects fall to the default, as they carry no count here and their lifetime is the
    // collector's concern.
    switch (v->Kind()) {
    case KIND_STRING:
        if (v->str != nullptr) {
            RefString::DecRef(v->str);
            // With the payload cleared, a second release of the same value does nothing.
            v->i64 = 0;
        }
        break;
    case KIND_ARRAY:
        if (g_ArrayCopyOnWrite && v->arr != nullptr) {
            // The record is not deleted even at 0, and the payload stays, so releasing the same
            // value twice would lower the count twice.
            --v->arr->refCount;
            if (v->arr->owner == 0) {
                v->arr->owner = g_CurrentArrayOwner;
            }
        }
        break;
    case KIND_PTR:
        if ((v->flags & RVALUE_FLAG_OWNS_PTR) != 0 && v->ptr != nullptr) {
            RValueOwnedObject* owned = static_cast<RValueOwnedObject*>(v->ptr);
            // Cleared before the delete, so a destructor that reaches this value again finds null
            // and cannot delete twice.
            v->ptr = nullptr;
            delete owned;
        }
        break;
    default:
        break;
    }
}

void RValue_FreeIfOwning(RValue* v)
{
    if (v->KindIn(KIND_MASK_REFERENCE)) {
        RValue_Free(v);
    }
}

bool RValue_ReleaseTouchesShared(const RValue* v)
{
    // These conditions mirror RValue_Free and must change with it; an array counts even when
    // copy-on-write is off.
    switch (v->Kind()) {
    case KIND_STRING:
        return v->str != nullptr;
    case KIND_ARRAY:
        return v->arr != nullptr;
    case KIND_PTR:
        return (v->flags & RVALUE_FLAG_OWNS_PTR) != 0 && v->ptr != nullptr;
    default:
        return false;
    }
}

void RValue_SetUnset(RValue* v)
{
    // Nothing is released here, so a counted reference still in the slot must be released
    // beforehand.
    v->i64 = 0;
    v->kind = KIND_UNSET;
}

double RValue_AsReal(const RValue* v)
{
    return v->Kind() == KIND_NUMBER ? v->real : RValue_ToReal(v);
}

const char* RValue_KindName(const RValue* v)
{
    uint32_t kind = v->Kind();
    // Guards the 16-entry table; the unset kind, 0xFFFFFF, also ends here.
    if (kind > KIND_REF) {
        return "unknown";
    }
    if (kind == KIND_OBJECT && v->obj != nullptr && v->obj->kind == OBJECT_KIND_METHOD) {
        return "method";
    }
    return kKindNames[kind];
}

void RValue_SetReal(RValue* v, double d)
{
    RValue_Free(v);
    v->real = d;
    v->flags = 0;
    v->kind = KIND_NUMBER;
}

void RValue_SetUndefined(RValue* v)
{
    SetPlain(v, 0, KIND_UNDEFINED);
}

void RValue_SetNull(RValue* v)
{
    SetPlain(v, 0, KIND_NULL);
}

void RValue_SetInt32(RValue* v, int32_t i)
{
    // The unsigned cast keeps the high half zero: -1 is stored as 0x00000000FFFFFFFF, as
    // RValue_MakeInt32 does.
    SetPlain(v, static_cast<uint32_t>(i), KIND_INT32);
}

void RValue_SetInt64(RValue* v, int64_t i)
{
    SetPlain(v, i, KIND_INT64);
}

void RValue_SetBool(RValue* v, bool b)
{
    RValue_SetReal(v, b ? 1.0 : 0.0);
    // The payload stays a double, 1.0 or 0.0; only the kind differs from a number.
    v->kind = KIND_BOOL;
}

void RValue_SetPtr(RValue* v, void* p)
{
    RValue_Free(v);
    v->ptr = p;
    // Without the owning flag, a later RValue_Free leaves p alone.
    v->flags = 0;
    v->kind = KIND_PTR;
}

void RValue_SetRef(RValue* v, uint32_t tag, int32_t index)
{
    // Tag 2 with index -1 gives 0x00000002FFFFFFFF: a negative index does not spill into the tag.
    SetPlain(v, RValue_RefPayload(tag, index), KIND_REF);
}

void RValue_SetObject(RValue* v, KVObjectBase* object)
{
    RValue_Free(v);
    v->obj = object;
    v->flags = 0;
    v->kind = KIND_OBJECT;
    if (object != nullptr) {
        GC_WriteBarrier(GC_GetContext(), object);
    }
}
