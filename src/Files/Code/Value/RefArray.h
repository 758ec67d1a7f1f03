// RefArray: the copy-on-write array record behind array values, its global state and element access.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class GCArrayThing;

// Array record flags.
constexpr int32_t REFARRAY_FLAG_IMMUTABLE = 1;
// Growth by half is what every record does now (see RefArray.cpp); the flag is kept for the records
// that carry it.
constexpr int32_t REFARRAY_FLAG_GROW_BY_HALF = 2;

// The index argument that means "no index": the operation applies to the container itself.
constexpr int32_t ARRAY_NO_INDEX = INT32_MIN;

// Largest array length. Keeps length + 1 and capacity x 3 / 2 inside 32 bits and an element block
// under 2 GiB; an index beyond it is treated as out of range instead of driving a huge allocation.
constexpr int32_t REFARRAY_MAX_LENGTH = 0x7FFFFFF;

struct RefArray {
    GCArrayThing* holder;  // the collected object that owns this record
    RValue* elements;      // capacity values from the memory manager
    uint64_t owner;        // the script frame that may write in place; 0 = not yet owned
    int32_t refCount;      // counted only while copy-on-write is enabled
    int32_t flags;         // REFARRAY_FLAG_*
    int32_t length;        // elements in use
    int32_t capacity;      // elements allocated
};

static_assert(sizeof(RefArray) == 40, "RefArray is a 40-byte record");

// What the last missed element access saw; read and cleared by the runtime that reports it.
struct ArrayIndexError {
    bool pending;
    int32_t index;
    int32_t zero;
    int32_t length;
    int32_t minusOne;
};

// Array copy-on-write (a game option; on at start). When off, no counts change and arrays are
// always written in place.
extern bool g_ArrayCopyOnWrite;
// The owner stamp of the running script frame.
extern uint64_t g_CurrentArrayOwner;
extern ArrayIndexError g_ArrayIndexError;
// Flags word of "ptr" values that point at an array element; set at start-up.
extern uint32_t g_ArrayElementRefStamp;

// A new empty array in a new holder; one reference and owner 0 with copy-on-write on.
RefArray* RefArray_Create();

// A new array holding count elements of source from start (count 0x7FFFFFFF = to the end), owned by
// owner; the elements are assigned with the new holder as collector context. With copy-on-write on,
// the source loses one reference. Start and count are clamped to the source. Null for a null source.
RefArray* RefArray_Clone(RefArray* source, uint64_t owner, int32_t start, int32_t count);

// Stores a copy of value into element index of record: stamps an unowned record, refuses immutable
// records, grows as needed; a negative index fills the index-error record and stores nothing.
void RefArray_EnsureIndex(RefArray* record, const RValue* value, KVObjectBase* self, int32_t index);

// Makes index an element of the record in place (no copy-on-write clone): the length becomes
// index + 1 when it is shorter (the new elements read as the number 0); past the capacity the items
// grow by half, at least to index + 1. False (nothing changed) for an index below 0 or beyond
// REFARRAY_MAX_LENGTH, or without memory.
bool RefArray_GrowToInclude(RefArray* record, int32_t index);

// Element i without checks, and the length.
inline RValue* RefArray_ElementAt(RefArray* record, int32_t i) { return &record->elements[i]; }
inline int32_t RefArray_Length(const RefArray* record) { return record->length; }

// The holder as a collected object (null for a null record).
KVObjectBase* RefArray_HolderObject(const RefArray* record);

// Element index of an array value when it exists; null otherwise. An unset value is an error.
RValue* RValue_ArrayElement(RValue* value, int32_t index);

// Prepares element index of value for a store (compiled code): a non-array becomes a new array, a
// shared array owned by another frame is cloned, an immutable one is refused, the array grows.
// Null for a negative index, an index beyond REFARRAY_MAX_LENGTH, or a refused store.
RValue* RValue_ArrayElementForWrite(RValue* value, int32_t index);

// The general element read: out receives the element (or, for write, a "ptr" value to it);
// false when the index misses (out is then the number 0 and the index-error record is filled).
bool RValue_ArrayIndex(RValue* out, RValue* container, KVObjectBase* self, int32_t index, bool forWrite, bool grow);

// The general indexed store (ARRAY_NO_INDEX stores into the container itself).
void RValue_SetIndexed(RValue* container, const RValue* value, KVObjectBase* self, int32_t index);

// The common cases of the element read and the indexed store, done inline by the interpreter before
// it falls back to RValue_ArrayIndex and RValue_SetIndexed. They only cover what those would do as a
// plain 16-byte move: scalar values (RValue::IsScalar), an existing element, and an array the running
// frame owns (no copy-on-write, no stamping, no growth beyond the capacity, no property hook, no collector bookkeeping).

// Element index of the array value when reading it is such a move: the array is stamped, the index
// is inside its length and the element is a scalar. Null when the general read is needed.
inline const RValue* RValue_ScalarElement(const RValue* container, int32_t index)
{
    if (container->Kind() != KIND_ARRAY || container->arr == nullptr) {
        return nullptr;
    }
    const RefArray* record = container->arr;
    if (record->owner == 0 || index < 0 || index >= record->length) {
        return nullptr;
    }
    const RValue* element = &record->elements[index];
    return element->IsScalar() ? element : nullptr;
}

// Stores the scalar value into the container (ARRAY_NO_INDEX) or into its element index when that is
// such a move (an existing element, or the one just past the end within the capacity); false, with
// nothing changed, when the general store is needed.
inline bool RValue_SetIndexedScalar(RValue* container, const RValue* value, int32_t index)
{
    if (!value->IsScalar()) {
        return false;
    }
    RValue* target = container;
    if (index != ARRAY_NO_INDEX) {
        if (container->Kind() != KIND_ARRAY || container->arr == nullptr) {
            return false;
        }
        RefArray* record = container->arr;
        const bool inPlace = record->owner == g_CurrentArrayOwner && (record->flags & REFARRAY_FLAG_IMMUTABLE) == 0;
        if (!inPlace || index < 0 || index > record->length) {
            return false;
        }
        if (index == record->length) {
            // An append into the spare capacity (which growth allocates ahead) grows the array by
            // one, as the general store does; past the capacity the general store reallocates.
            if (index >= record->capacity) {
                return false;
            }
            record->elements[index] = *value;
            record->length = index + 1;
            return true;
        }
        target = &record->elements[index];
    }
    if (!target->IsScalar()) {
        return false;
    }
    *target = *value;
    return true;
}

// Makes v a new empty array value (old content released), owned by the current frame, recorded by
// the write barrier against holder.
void RValue_SetNewArray(RValue* v, KVObjectBase* holder);
