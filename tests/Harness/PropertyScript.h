// PropertyScript: member reads and writes of an object run as byte code through the interpreter, so that a test takes the member lookup and the property path that compiled scripts take.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// The value of object.name (object.name[index] with an index; ARRAY_NO_INDEX for none) as byte code
// reads it, owned by the caller.
RValue PropertyScript_Read(KVObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX);
// object.name = value (object.name[index] = value with an index) as byte code writes it; the value is freed.
void PropertyScript_Write(KVObjectBase* object, const char* name, RValue value, int32_t index = ARRAY_NO_INDEX);
// The number a read gives; NaN for a value that is no number.
double PropertyScript_Number(KVObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX);
// The object a read gives (a struct value); null for any other value.
KVObjectBase* PropertyScript_Object(KVObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX);
