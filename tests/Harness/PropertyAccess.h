// PropertyAccess: reading and writing an object's accessor properties as a script does, and script arrays of objects.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

// The value of object.name (object.name[index] with an index; ARRAY_NO_INDEX for none), owned by the caller.
RValue Property_Read(KVObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX);
// object.name = value (object.name[index] = value with an index); the value is freed.
void Property_Write(KVObjectBase* object, const char* name, RValue value, int32_t index = ARRAY_NO_INDEX);
// A new script array holding the objects in order.
RValue Property_ArrayOf(const std::vector<KVObjectBase*>& objects);
