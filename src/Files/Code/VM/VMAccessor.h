// Accessor values: reading and writing a property through its getter and setter functions.
#pragma once

class KVObjectBase;
struct RValue;

// Variable ids of an accessor object's functions.
constexpr int ACCESSOR_GETTER_ID = 0;
constexpr int ACCESSOR_SETTER_ID = 1;

// The native entry a function object may keep in its "[[Call_Cpp_Builtin]]" variable (a ptr value):
// called as (self, null, result) to get and (self, null, new value) to set.
using AccessorNativeCall = void (*)(KVObjectBase* self, KVObjectBase* other, RValue* value);

// Reads through the accessor's getter, called with self as self and other and no arguments. Without
// a getter the result is undefined.
void Accessor_Get(KVObjectBase* self, RValue* result, RValue* accessor);

// Writes through the accessor's setter, called with self as self and other and the new value as its
// one argument. Without a setter nothing is called and the accessor value is made undefined.
void Accessor_Set(KVObjectBase* self, RValue* newValue, RValue* accessor);
