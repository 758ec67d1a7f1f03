// Arrays: creation, cloning, copy-on-write, growth, element reads and stores.
#include "Files/Code/Value/RefArray.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Struct/GCArrayThing.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/Property.h"
#include "Files/Code/Error/VMError.h"
#include "Platform/MemoryManager.h"

#include <cstring>

bool g_ArrayCopyOnWrite = true;
uint64_t g_CurrentArrayOwner = 0;
ArrayIndexError g_ArrayIndexError = {};
uint32_t g_ArrayElementRefStamp = 0;

namespace {

// Whole-array clone count.
constexpr int32_t kCloneWholeArray = 0x7FFFFFFF;

// A store past the end grows the element block to capacity x 3 / 2 (at least to the new length), so
// an array filled element by element is reallocated O(log n) times instead of once per element; the
// factor keeps the unused tail at a third of the block at most.
constexpr int64_t kGrowthNumerator = 3;
constexpr int64_t kGrowthDenominator = 2;

bool IsArrayWithRecord(const RValue* v)
{
    return v->Kind() == KIND_ARRAY && v->arr != nullptr;
}

void StampIfUnowned(RefArray* record)
{
    if (record->owner == 0) {
        record->owner = g_CurrentArrayOwner;
    }
}

void NoteIndexError(int32_t index, const RefArray* record)
{
    g_ArrayIndexError.pending = true;
    g_ArrayIndexError.index = index;
    g_ArrayIndexError.zero = 0;
    g_ArrayIndexError.length = record != nullptr ? record->length : 0;
    g_ArrayIndexError.minusOne = -1;
}

// Reallocates the element block to capacity values; the new tail reads as the number 0.
bool Reallocate(RefArray* record, int32_t capacity)
{
    void* block = MEMORY_REALLOC(record->elements, sizeof(RValue) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        return false;
    }
    record->elements = static_cast<RValue*>(block);
    record->capacity = capacity;
    return true;
}

// Makes index a valid element: the length becomes index + 1 and the new elements read as the number
// 0. Past the capacity the block grows geometrically (never below the length, never beyond the
// largest array), so repeated stores past the end cost amortised constant time.
bool GrowToInclude(RefArray* record, int32_t index)
{
    if (index < record->length) {
        return true;
    }
    const int32_t length = index + 1;
    if (length > record->capacity) {
        int64_t capacity = static_cast<int64_t>(record->capacity) * kGrowthNumerator / kGrowthDenominator;
        if (capacity < length) {
            capacity = length;
        }
        if (capacity > REFARRAY_MAX_LENGTH) {
            capacity = REFARRAY_MAX_LENGTH;
        }
        if (!Reallocate(record, static_cast<int32_t>(capacity))) {
            return false;
        }
    } else {
        // The spare tail was cleared when it was allocated; cleared again in case it was used since.
        std::memset(static_cast<void*>(record->elements + record->length), 0,
                    sizeof(RValue) * static_cast<size_t>(length - record->length));
    }
    record->length = length;
    return true;
}

// The value becomes the clone of its whole array owned by the current frame; the clone's record.
RefArray* CloneIntoValue(RValue* v)
{
    RefArray* clone = RefArray_Clone(v->arr, g_CurrentArrayOwner, 0, kCloneWholeArray);
    if (clone == nullptr) {
        return v->arr;
    }
    v->arr = clone;
    GC_WriteBarrier(GC_GetContextOrGlobal(), RefArray_HolderObject(clone));
    return clone;
}

// Another frame's array that is also referenced elsewhere must be copied before it is written.
bool NeedsCopyBeforeWrite(const RefArray* record)
{
    return g_ArrayCopyOnWrite && record->owner != g_CurrentArrayOwner && record->refCount != 1;
}

// Immutability, growth, relocation of a value inside the old block, and the store itself.
void StoreAt(RefArray* record, const RValue* value, KVObjectBase* self, int32_t index)
{
    StampIfUnowned(record);
    if ((record->flags & REFARRAY_FLAG_IMMUTABLE) != 0) {
        VM_Error("Unable to write to immutable array");
        return;
    }
    if (index < 0 || index > REFARRAY_MAX_LENGTH - 1) {
        NoteIndexError(index, record);
        return;
    }
    const RValue* oldBlock = record->elements;
    bool inside = value >= oldBlock && value < oldBlock + record->capacity;
    ptrdiff_t offset = inside ? value - oldBlock : 0;
    if (!GrowToInclude(record, index)) {
        return;
    }
    if (inside) {
        value = record->elements + offset;
    }
    GCContextScope context(RefArray_HolderObject(record));
    RValue_SetWithProperty(&record->elements[index], value, self, ARRAY_NO_INDEX);
}

}  // namespace

KVObjectBase* RefArray_HolderObject(const RefArray* record)
{
    return record != nullptr ? record->holder : nullptr;
}

RefArray* RefArray_Create()
{
    auto* holder = new GCArrayThing();
    RefArray* record = holder->array;
    if (record != nullptr && g_ArrayCopyOnWrite) {
        record->refCount = 1;
        record->owner = 0;
    }
    return record;
}

RefArray* RefArray_Clone(RefArray* source, uint64_t owner, int32_t start, int32_t count)
{
    if (source == nullptr) {
        return nullptr;
    }
    if (start < 0) {
        start = 0;
    }
    if (start > source->length) {
        start = source->length;
    }
    if (count < 0 || count > source->length - start) {
        count = source->length - start;
    }
    RefArray* clone = RefArray_Create();
    if (clone == nullptr) {
        return nullptr;
    }
    clone->owner = owner;
    if (count > 0 && Reallocate(clone, count)) {
        clone->length = count;
        GCContextScope context(RefArray_HolderObject(clone));
        for (int32_t i = 0; i < count; ++i) {
            RValue_Set(&clone->elements[i], &source->elements[start + i]);
        }
    }
    if (g_ArrayCopyOnWrite) {
        --source->refCount;
    }
    return clone;
}

void RefArray_EnsureIndex(RefArray* record, const RValue* value, KVObjectBase* self, int32_t index)
{
    if (record != nullptr) {
        StoreAt(record, value, self, index);
    }
}

bool RefArray_GrowToInclude(RefArray* record, int32_t index)
{
    return record != nullptr && index >= 0 && index <= REFARRAY_MAX_LENGTH - 1 && GrowToInclude(record, index);
}

void RValue_SetNewArray(RValue* v, KVObjectBase* holder)
{
    RefArray* record = RefArray_Create();
    RValue_Free(v);
    v->arr = record;
    v->flags = 0;
    v->kind = KIND_ARRAY;
    if (record != nullptr) {
        record->owner = g_CurrentArrayOwner;
        GC_WriteBarrier(holder, RefArray_HolderObject(record));
    }
}

RValue* RValue_ArrayElement(RValue* value, int32_t index)
{
    if (value->Kind() == KIND_UNSET) {
        VM_Error("ARRAY argument is unset");
        return nullptr;
    }
    if (!IsArrayWithRecord(value) || index < 0 || index >= value->arr->length) {
        return nullptr;
    }
    return &value->arr->elements[index];
}

RValue* RValue_ArrayElementForWrite(RValue* value, int32_t index)
{
    if (!IsArrayWithRecord(value)) {
        RValue_SetNewArray(value, GC_GetContextOrGlobal());
    } else if (NeedsCopyBeforeWrite(value->arr)) {
        CloneIntoValue(value);
    }
    RefArray* record = value->arr;
    if (record == nullptr) {
        return nullptr;
    }
    if ((record->flags & REFARRAY_FLAG_IMMUTABLE) != 0) {
        VM_Error("Unable to write to immutable array");
        return nullptr;
    }
    if (index < 0 || index > REFARRAY_MAX_LENGTH - 1) {
        NoteIndexError(index, record);
        return nullptr;
    }
    if (!GrowToInclude(record, index)) {
        return nullptr;
    }
    return &record->elements[index];
}

bool RValue_ArrayIndex(RValue* out, RValue* container, KVObjectBase* self, int32_t index, bool forWrite, bool grow)
{
    if (index == ARRAY_NO_INDEX) {
        if (RValue_IsProperty(container)) {
            RValue_GetWithProperty(out, container, self, ARRAY_NO_INDEX);
        } else {
            if (IsArrayWithRecord(container)) {
                StampIfUnowned(container->arr);
            }
            RValue_Set(out, container);
        }
        return true;
    }
    if (!IsArrayWithRecord(container)) {
        if (!forWrite) {
            if (RValue_IsProperty(container)) {
                RValue_GetWithProperty(out, container, self, index);
                return true;
            }
            RValue_Set(out, container);
            VM_Error("trying to index a variable which is not an array");
            return false;
        }
        RValue_SetNewArray(container, self != nullptr ? self : GC_GetContextOrGlobal());
        if (container->arr == nullptr) {
            return false;
        }
    }
    RefArray* record = container->arr;
    StampIfUnowned(record);
    if (index >= 0 && forWrite && grow) {
        // Copied before it grows: growing first would lengthen the record under the other holders
        // that still share it.
        if (g_ArrayCopyOnWrite && record->owner != g_CurrentArrayOwner) {
            record = CloneIntoValue(container);
        }
        if (index <= REFARRAY_MAX_LENGTH - 1 && !GrowToInclude(record, index)) {
            return false;
        }
    }
    if (index < 0 || index >= record->length) {
        NoteIndexError(index, record);
        RValue_SetReal(out, 0.0);
        return false;
    }
    RValue* element = &record->elements[index];
    if (!forWrite) {
        RValue_GetWithProperty(out, element, self, ARRAY_NO_INDEX);
        return true;
    }
    if (!IsArrayWithRecord(element)) {
        RValue_SetNewArray(element, RefArray_HolderObject(record));
    }
    RValue_Free(out);
    out->ptr = element;
    out->flags = g_ArrayElementRefStamp;
    out->kind = KIND_PTR;
    return true;
}

void RValue_SetIndexed(RValue* container, const RValue* value, KVObjectBase* self, int32_t index)
{
    if ((index == ARRAY_NO_INDEX && !IsArrayWithRecord(container)) || RValue_IsProperty(container)) {
        RValue_SetWithProperty(container, value, self, index);
        return;
    }
    if (index == ARRAY_NO_INDEX) {
        RValue_Set(container, value);
        return;
    }
    if (IsArrayWithRecord(container)) {
        if (NeedsCopyBeforeWrite(container->arr)) {
            CloneIntoValue(container);
        }
    } else {
        // The value may live in what the container held: keep it alive across the release.
        RValue keep;
        RValue_CopyInit(&keep, value);
        RValue_SetNewArray(container, GC_GetContext());
        if (container->arr != nullptr) {
            StoreAt(container->arr, &keep, self, index);
        }
        RValue_FreeIfOwning(&keep);
        return;
    }
    StoreAt(container->arr, value, self, index);
}
