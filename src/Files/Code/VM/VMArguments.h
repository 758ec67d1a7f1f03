// "Arguments" objects: the arguments of a method call as a script object, with indexed elements.
#pragma once

#include <cstdint>

class CScriptRef;
class KVObjectBase;
struct RValue;

// Class name of arguments objects.
constexpr const char* VM_ARGUMENTS_CLASS_NAME = "Arguments";
// Variable id under which an arguments object keeps its element holder.
constexpr int32_t VM_ARGUMENTS_HOLDER_ID = 1;
// Variable id under which the locals object of a call that reads its arguments keeps the arguments
// object (code of inner functions reaches it through the owner links of their locals).
constexpr int32_t VM_LOCALS_ARGUMENTS_ID = 0;

// out = a new "Arguments" struct: "length" = count, the elements in a holder object with room for
// max(count, the method's declared length) values (the values are copied with references), and
// "callee" = the method unless noCallee.
void Arguments_Create(RValue* out, CScriptRef* method, int32_t count, const RValue* values, bool noCallee);

// Builds the arguments object of a call whose code reads it (code flag CODE_FLAG_BUILDS_ARGUMENTS)
// and keeps it in the call's locals object under VM_LOCALS_ARGUMENTS_ID. Nothing without locals.
void Arguments_AttachToLocals(KVObjectBase* locals, CScriptRef* method, int32_t count, const RValue* values);

// The get-property hook of arguments objects: a name made only of digits reads that element of
// the holder (undefined outside it); other names read the object's own variable (unset when absent).
void Arguments_Get(KVObjectBase* object, RValue* out, const char* name);
