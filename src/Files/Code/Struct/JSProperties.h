// Script object properties: reads along the prototype chain, and put, define and delete through the property hooks.
#pragma once

#include <cstdint>

class KVObjectBase;
struct RValue;

// Property flags: the flags word of a variable's value.
constexpr uint32_t PROPERTY_FLAG_ENUMERABLE = 1;
constexpr uint32_t PROPERTY_FLAG_CONFIGURABLE = 2;
constexpr uint32_t PROPERTY_FLAG_WRITABLE = 4;
constexpr uint32_t PROPERTY_FLAGS_ALL = 7;

// Results of the define hook.
constexpr int JS_DEFINE_REJECTED = 0;
constexpr int JS_DEFINE_DONE = 1;
constexpr int JS_DEFINE_REJECTED_THROW = 2;  // rejected under the throw flag: the caller raises

// Stores a copy of value (references taken) into the variable slot of holder with the given
// property flags, with the write barrier for every object, array and accessor it leads to.
void JS_StoreVariable(KVObjectBase* holder, RValue* slot, const RValue* value, uint32_t flags);

// Class name of array objects. They and "Arguments" objects keep their elements in a holder (an
// object or an array value) in the variable VM_ARGUMENTS_HOLDER_ID; a name made only of digits
// addresses one of its elements.
constexpr const char* JS_ARRAY_CLASS_NAME = "Array";

// The element index a property name stands for: a name made only of decimal digits that fits an
// int32; -1 for every other name.
int64_t JS_ElementIndex(const char* name);

// True for objects whose digit names address elements ("Array" and "Arguments").
bool JS_HasIndexedElements(const KVObjectBase* object);

// Element index of such an object, read from its holder into out (its old content released); an
// element outside the holder, or one never set, reads as undefined.
void JS_GetElement(KVObjectBase* object, int32_t index, RValue* out);
// Stores a copy of value as element index of such an object (the holder grows as it needs); nothing
// happens without a holder.
void JS_PutElement(KVObjectBase* object, int32_t index, const RValue* value);

// Reading hooks and routines write an owned copy into out (its old content released first); an
// absent property leaves out unset.

// The default get hook: the object's own variable of that name.
void Struct_GetOwnProperty(KVObjectBase* object, RValue* out, const char* name);
// The object's get hook, or the first one along its prototype chain, asked for the object.
void JS_GetOwnProperty(KVObjectBase* object, RValue* out, const char* name);
// The object, then each prototype in turn, until one has the property.
void JS_GetProperty(KVObjectBase* object, RValue* out, const char* name);
bool JS_HasProperty(KVObjectBase* object, const char* name);
// JS_GetProperty with an accessor read through its getter; absent and unset give undefined.
void JS_GetValue(KVObjectBase* object, RValue* out, const char* name);

// Whether a store may happen: an accessor needs a setter, a data property the writable bit (an
// inherited one also the extensible flag), an absent one the extensible flag.
bool JS_CanPut(KVObjectBase* object, const char* name);

// Stores value under name: an accessor found on the object or its chain stores through its setter;
// digit names of "Array" and "Arguments" objects store an element; anything else goes through the
// define hook (flags 7 for a new property, the current flags for an own data property). A refused
// store changes nothing; with throwOnReject it raises "NoMessage".
void JS_Put(KVObjectBase* object, RValue* value, const char* name, bool throwOnReject);

// The default define hook: defines or changes the own property, with value->flags as the new
// property flags, following the rules of non-configurable and non-writable properties.
int JS_DefineOwnProperty(KVObjectBase* object, const char* name, RValue* value, bool throwOnReject);

// The default delete hook: result becomes a bool, also returned. Digit names of "Array" and
// "Arguments" objects clear an element (false outside the holder); an absent property gives true;
// a configurable one is released and made unset (true); otherwise false, and in strict mode the
// run-time error "Trying to delete a non-configurable variable in a strict mode script.".
bool JS_Delete(KVObjectBase* object, RValue* result, const char* name, bool strict);
