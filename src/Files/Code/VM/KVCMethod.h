// Method values that natively compiled code makes for its own functions.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"

class CInstance;
struct RValue;

// value = a new method object for the compiled function (the old content released), bound to self
// when self is given. When the function belongs to a script, the method carries the script's name
// and static struct (made on first use, named after the script) and is constructible when the
// script is a constructor.
void KVC_MakeMethod(RValue* value, CompiledFunction function, CInstance* self);

// value = a new method object with no function (the old content released).
void RValue_SetNewScriptRef(RValue* value);
