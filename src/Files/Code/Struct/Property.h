// Property objects: a getter and a setter bound to an object, intercepting reads and stores of a slot.
#pragma once

#include <cstdint>

#include "Files/Code/Struct/KVObjectBase.h"

// Variable slots of a Property object.
constexpr int32_t PROPERTY_SLOT_TARGET = 0;
constexpr int32_t PROPERTY_SLOT_GETTER = 1;
constexpr int32_t PROPERTY_SLOT_SETTER = 2;

// A new Property object (kind 4, class "Property", default hooks, no prototype) holding the bound
// object (null: the accessing self), the getter and the setter as "ptr" variables.
KVObjectBase* Property_Create(KVObjectBase* target, PropertyAccessor getter, PropertyAccessor setter);

// out = source; a Property in source is read through its getter (index passed as an int64 value).
void RValue_GetWithProperty(RValue* out, const RValue* source, KVObjectBase* self, int32_t index);

// destination = source; a Property in destination is written through its setter instead.
void RValue_SetWithProperty(RValue* destination, const RValue* source, KVObjectBase* self, int32_t index);

// The element index an accessor receives (the getter's args[0], the setter's args[1]); ARRAY_NO_INDEX
// when none was given.
inline int32_t Property_Index(const RValue* index)
{
    return static_cast<int32_t>(index->i64);
}
// For accessors of properties that are not arrays: raises "trying to index a property which is not an
// array" and returns true when an index was given.
bool Property_RefuseIndex(const RValue* index);

// True when the value holds a Property object.
bool RValue_IsProperty(const RValue* value);
