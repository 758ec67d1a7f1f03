// The method built-in: method values for built-ins, scripts and extension functions, and their shared prototype.
#pragma once

#include <cstdint>

#include "Files/Code/Builtin/BuiltinFunction.h"

class CScript;
class KVObjectBase;

// Context value of method that asks for an unbound method without an error.
constexpr int32_t METHOD_CONTEXT_UNBOUND = -16;

// method(context, function): a method value for the function bound to the context. The context is
// undefined (unbound), an object, or a with-target id whose first instance is bound. The function
// is a method object (a byte-code script's method is remade for the context; any other comes back
// unchanged) or a function index: a built-in, a script id, a byte-code entry or an extension id.
// Unbound methods of a function index are made once and shared: a call in a loop does not allocate.
BUILTIN_FUNCTION(F_Method);

// The unbound method of a function index, as method(undefined, index) makes it; out's old content
// is released. Returns whether out holds a method object.
bool Method_MakeForFunctionIndex(RValue* out, int32_t index, KVObjectBase* self, KVObjectBase* other);

// A new unbound method of a function index, made as method(undefined, index) would make it but never
// taken from or kept in the shared methods; out's old content is released. False (out unchanged)
// when the index names no function.
bool Method_CreateForFunctionIndex(RValue* out, int32_t index);

// The static struct of a script: the script's, else its code block's, else a new one named after
// the script (kept by both).
KVObjectBase* Method_GetScriptStaticStruct(CScript* script);

// The native "toString" of the shared method prototype: "function", then a blank and the method's
// name when it has one. Any other self (a struct made by new, which inherits the printer through
// its constructor's static struct) prints as a struct.
BUILTIN_FUNCTION(Method_ToString);

// The prototype every method object shares: the engine's function prototype "[[Method]]".
KVObjectBase* Method_GetPrototype();

// The function index behind a method value: for a method that runs neither byte code nor a compiled
// script, the built-in whose function it calls (searched from the last registered down); otherwise
// its script's id (index + 100000, scripts searched from the last down). -1 when nothing is found or
// the value is not a method object.
int32_t Method_GetFunctionIndex(const RValue* method);

// Forgets the shared unbound methods (they stop being roots); used when the game's functions change.
void Method_ClearCache();
