// Type tests, conversions, handle parsing, method calls and weak references of the math family, and Ref_Exists.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Whether a reference of that type tag and index names something that exists: an asset that has a
// name, a live data structure, buffer, vertex buffer, vertex format, surface or time source, an
// instance id handed out so far (or -4), a debug view or particle system or type; every other tag
// answers true. Negative indices name nothing (except the instance -4).
bool Ref_Exists(uint32_t tag, int32_t index);

BUILTIN_FUNCTION(F_IsBool);
BUILTIN_FUNCTION(F_IsReal);
BUILTIN_FUNCTION(F_IsNumeric);
BUILTIN_FUNCTION(F_IsString);
BUILTIN_FUNCTION(F_IsArray);
BUILTIN_FUNCTION(F_IsUndefined);
BUILTIN_FUNCTION(F_IsInt32);
BUILTIN_FUNCTION(F_IsInt64);
BUILTIN_FUNCTION(F_IsPtr);
BUILTIN_FUNCTION(F_IsStruct);
BUILTIN_FUNCTION(F_IsCallable);
BUILTIN_FUNCTION(F_IsHandle);
BUILTIN_FUNCTION(F_MethodGetIndex);
BUILTIN_FUNCTION(F_MethodGetSelf);
BUILTIN_FUNCTION(F_MethodCall);
BUILTIN_FUNCTION(F_IsMethod);
BUILTIN_FUNCTION(F_IsNan);
BUILTIN_FUNCTION(F_IsInfinity);
BUILTIN_FUNCTION(F_Typeof);
BUILTIN_FUNCTION(F_Instanceof);
BUILTIN_FUNCTION(F_IsInstanceof);
BUILTIN_FUNCTION(F_Real);
BUILTIN_FUNCTION(F_Bool);
BUILTIN_FUNCTION(F_Int64);
BUILTIN_FUNCTION(F_Ptr);
BUILTIN_FUNCTION(F_HandleParse);
BUILTIN_FUNCTION(F_WeakRefCreate);
BUILTIN_FUNCTION(F_WeakRefAlive);
BUILTIN_FUNCTION(F_WeakRefAnyAlive);

#undef TYPE_BUILTIN_DECLARE
