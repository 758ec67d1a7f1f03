// Script structs and function objects: creation, the has-instance and construct hooks, and installing the struct semantics.
#pragma once

#include <cstdint>

class CScriptRef;
class KVObjectBase;
struct RValue;

// Class name of structs made by Struct_Create.
constexpr const char* STRUCT_CLASS_NAME = "struct";

// Variable of a function object that holds the prototype its instances carry (instanceof walks
// the left side's prototype chain looking for it).
constexpr int32_t FUNCTION_PROTOTYPE_SLOT = 0;

// out = a new struct (old content released): class "struct", extensible, the default property
// hooks, and the script struct prototype (with the write barrier). Returns the struct.
KVObjectBase* Struct_Create(RValue* out);

// value = a new struct with no prototype and no class name (old content released); it takes the
// default property hooks. Returns the struct.
KVObjectBase* RValue_SetNewStruct(RValue* value);

// The standard has-instance hook: 0 when value is no object or the function's prototype does not
// appear in the value's prototype chain, 1 when it does, 2 when the function has no prototype
// object in FUNCTION_PROTOTYPE_SLOT.
int FunctionHasInstance(CScriptRef* function, const RValue* value);

// The construct hook of constructible native functions: result = a new struct (Struct_Create).
void Function_ConstructStruct(RValue* result, CScriptRef* function, KVObjectBase* other, int argc, RValue* args);

// Installs the struct semantics the object layer leaves open: the default property hooks
// (Struct_GetOwnProperty, JS_Delete, JS_DefineOwnProperty) and the native printers of the shared
// prototypes (Struct_ToText, Method_ToString). Objects made earlier keep the hooks they have.
void Struct_InstallSemantics();
