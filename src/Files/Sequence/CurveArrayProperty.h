// CurveArrayProperty: the array properties of curves and channels (a curve's channels, a channel's points) read and written whole or by entry.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

// What one array property names in its messages: the property, the element kind and its description.
struct CurveArrayNames {
    const char* property;     // "channels", "points"
    int32_t elementKind;      // object kind of the elements
    const char* elementText;  // "an animation curve channel", "a point"
};

// The wording of the error an index outside the elements raises: the curves' ("Trying to access entry
// %d ...") or the sequences' ("trying to access index %d ...").
enum class ArrayIndexWording { CurveEntry, SequenceIndex };

// Get: without an index a new array of every element, with one the element (a message outside).
void CurveArray_Get(const std::vector<KVObjectBase*>& elements, RValue* result, int32_t index,
                    ArrayIndexWording wording = ArrayIndexWording::CurveEntry);
// Set: without an index a whole array of elements replaces them (nothing for a value that is no
// array; nothing on a bad entry, after its message); with one the element replaces entry index or,
// at the end, is appended. False when nothing changed. Write barriers from the owner are applied.
bool CurveArray_Set(KVObjectBase* owner, std::vector<KVObjectBase*>& elements, const RValue* value, int32_t index,
                    const CurveArrayNames& names);

// The same over a typed element list (the element pointers are the objects' own).
template <class T>
void CurveArray_Get(const std::vector<T*>& elements, RValue* result, int32_t index)
{
    const std::vector<KVObjectBase*> objects(elements.begin(), elements.end());
    CurveArray_Get(objects, result, index);
}

template <class T>
bool CurveArray_Set(KVObjectBase* owner, std::vector<T*>& elements, const RValue* value, int32_t index,
                    const CurveArrayNames& names)
{
    std::vector<KVObjectBase*> objects(elements.begin(), elements.end());
    if (!CurveArray_Set(owner, objects, value, index, names)) {
        return false;
    }
    elements.clear();
    for (KVObjectBase* object : objects) {
        elements.push_back(static_cast<T*>(object));
    }
    return true;
}
