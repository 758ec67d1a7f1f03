// Type tests, conversions, handle parsing, method calls and weak references of the math family, and Ref_Exists.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Whether a reference of that type tag and index names something that exists: an asset that has a
// name, a live data structure, buffer, vertex buffer, vertex format, surface or time source, an
// instance id handed out so far (or -4), a debug view or particle system or type; every other tag
// answers true. Negative indices name nothing (except the instance -4).
bool Ref_Exists(uint32_t tag, int32_t index);

#define TYPE_BUILTIN_DECLARE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TYPE_BUILTIN_DECLARE(F_IsBool);
TYPE_BUILTIN_DECLARE(F_IsReal);
TYPE_BUILTIN_DECLARE(F_IsNumeric);
TYPE_BUILTIN_DECLARE(F_IsString);
TYPE_BUILTIN_DECLARE(F_IsArray);
TYPE_BUILTIN_DECLARE(F_IsUndefined);
TYPE_BUILTIN_DECLARE(F_IsInt32);
TYPE_BUILTIN_DECLARE(F_IsInt64);
TYPE_BUILTIN_DECLARE(F_IsPtr);
TYPE_BUILTIN_DECLARE(F_IsStruct);
TYPE_BUILTIN_DECLARE(F_IsCallable);
TYPE_BUILTIN_DECLARE(F_IsHandle);
TYPE_BUILTIN_DECLARE(F_MethodGetIndex);
TYPE_BUILTIN_DECLARE(F_MethodGetSelf);
TYPE_BUILTIN_DECLARE(F_MethodCall);
TYPE_BUILTIN_DECLARE(F_IsMethod);
TYPE_BUILTIN_DECLARE(F_IsNan);
TYPE_BUILTIN_DECLARE(F_IsInfinity);
TYPE_BUILTIN_DECLARE(F_Typeof);
TYPE_BUILTIN_DECLARE(F_Instanceof);
TYPE_BUILTIN_DECLARE(F_IsInstanceof);
TYPE_BUILTIN_DECLARE(F_Real);
TYPE_BUILTIN_DECLARE(F_Bool);
TYPE_BUILTIN_DECLARE(F_Int64);
TYPE_BUILTIN_DECLARE(F_Ptr);
TYPE_BUILTIN_DECLARE(F_HandleParse);
TYPE_BUILTIN_DECLARE(F_WeakRefCreate);
TYPE_BUILTIN_DECLARE(F_WeakRefAlive);
TYPE_BUILTIN_DECLARE(F_WeakRefAnyAlive);

#undef TYPE_BUILTIN_DECLARE
