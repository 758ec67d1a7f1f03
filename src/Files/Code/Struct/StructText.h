// The text form of a struct: the native "toString" of the shared struct prototypes.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"

// Built-in signature. result = "{ name : value, ... }" over self's own variables in the order of
// its variable map; unset values, names beginning with "@@" and the static-initialisation marker
// are left out, and values print in their own text form (a string member without quotes; arrays
// quote the strings they hold). A struct that is already being printed further up prints as the
// quoted recursion warning instead.
BUILTIN_FUNCTION(Struct_ToText);
