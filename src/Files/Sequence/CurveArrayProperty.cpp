// CurveArrayProperty: whole-array and per-entry reads and writes of curve channels and channel points, with their messages.
#include "Files/Sequence/CurveArrayProperty.h"

namespace {

// Reads and writes share one convention: ARRAY_NO_INDEX means the whole list, any other index a
// single entry. A write checks the kind of each incoming element before it touches the list, so a
// refused write changes nothing, and each stored element gets a write barrier from the owner. The
// typed templates work on a temporary list and copy it back only after a successful write.
bool IsElement(const RValue* value, int32_t kind)
{
    return value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->kind == kind;
}

}  // namespace

void CurveArray_Get(const std::vector<KVObjectBase*>& elements, RValue* result, int32_t index,
                    ArrayIndexWording wording)
{
    const auto count = static_cast<int32_t>(elements.size());
    if (index != ARRAY_NO_INDEX) {
        if (index < 0 || index >= count) {
            if (wording == ArrayIndexWording::SequenceIndex) {
                VM_Error("trying to access index %d from an array with %d elements", index, count);
            } else {
                VM_Error("Trying to access entry %d in an array with %d elements", index, count);
            }
            // The result is left unwritten for an index outside the list.
            return;
        }
        RValue_SetObject(result, elements[static_cast<size_t>(index)]);
        return;
    }
    // The new array refers to the same element objects, but adding or removing entries in it does
    // not alter the list.
    RValue_SetNewArray(result, GC_GetContextOrGlobal());
    for (int32_t k = 0; k < count; ++k) {
        RValue element = RValue_MakeUndefined();
        RValue_SetObject(&element, elements[static_cast<size_t>(k)]);
        RValue_SetIndexed(result, &element, nullptr, k);
        RValue_Free(&element);
    }
}

bool CurveArray_Set(KVObjectBase* owner, std::vector<KVObjectBase*>& elements, const RValue* value, int32_t index,
                    const CurveArrayNames& names)
{
    if (index == ARRAY_NO_INDEX) {
        if (value->Kind() != KIND_ARRAY) {
            return false;
        }
        RefArray* entries = value->arr;
        // A null array counts as empty, which clears the list and still returns true.
        const int32_t length = entries != nullptr ? RefArray_Length(entries) : 0;
        // Checking all entries before clearing keeps the old list whole when, say, the third of
        // four is bad.
        for (int32_t k = 0; k < length; ++k) {
            if (!IsElement(RefArray_ElementAt(entries, k), names.elementKind)) {
                VM_Error("Entry %d in array passed to %s property is not %s", k, names.property, names.elementText);
                return false;
            }
        }
        elements.clear();
        for (int32_t k = 0; k < length; ++k) {
            KVObjectBase* element = RefArray_ElementAt(entries, k)->obj;
            elements.push_back(element);
            GC_WriteBarrier(owner, element);
        }
        return true;
    }
    if (!IsElement(value, names.elementKind)) {
        VM_Error("Parameter passed to %s property is not %s", names.property, names.elementText);
        return false;
    }
    const auto count = static_cast<int32_t>(elements.size());
    // Unlike a read, a write may name the index just past the end: with 3 entries, 0 to 2
    // overwrite, 3 appends and 4 is refused.
    if (index < 0 || index > count) {
        VM_Error("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or add a new "
                 "one just following the existing entries",
                 index, names.property);
        return false;
    }
    if (index == count) {
        elements.push_back(value->obj);
    } else {
        elements[static_cast<size_t>(index)] = value->obj;
    }
    GC_WriteBarrier(owner, value->obj);
    return true;
}
