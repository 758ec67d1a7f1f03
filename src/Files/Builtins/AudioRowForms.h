// The shapes most sound built-ins share: a handle read as int32, one wrapper called, its answer returned.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// A listener or voice mask argument: read unsigned, kept as the 32 bits the wrappers take.
inline int32_t AudioRow_ReadMask(RValue* args, int index)
{
    return static_cast<int32_t>(KVGetUint32(args, index));
}

// handle -> nothing
template <auto Act>
BUILTIN_FUNCTION(AudioRow_OnHandle)
{
    BuiltinArguments<1> a(argc, args);
    Act(KVGetInt32(a.v, 0));
}

// (handle, value read by Read) -> nothing
template <auto Set, auto Read>
BUILTIN_FUNCTION(AudioRow_SetOnHandle)
{
    BuiltinArguments<2> a(argc, args);
    Set(KVGetInt32(a.v, 0), Read(a.v, 1));
}

// handle -> number (a bool answer gives 0 or 1)
template <auto Get>
BUILTIN_FUNCTION(AudioRow_RealOfHandle)
{
    BuiltinArguments<1> a(argc, args);
    RValue_SetReal(&result, static_cast<double>(Get(KVGetInt32(a.v, 0))));
}

// handle -> bool
template <auto Get>
BUILTIN_FUNCTION(AudioRow_BoolOfHandle)
{
    BuiltinArguments<1> a(argc, args);
    RValue_SetBool(&result, Get(KVGetInt32(a.v, 0)));
}

// handle -> int32
template <auto Get>
BUILTIN_FUNCTION(AudioRow_Int32OfHandle)
{
    BuiltinArguments<1> a(argc, args);
    RValue_SetInt32(&result, Get(KVGetInt32(a.v, 0)));
}

// handle -> string
template <auto Get>
BUILTIN_FUNCTION(AudioRow_StringOfHandle)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnString(result, Get(KVGetInt32(a.v, 0)));
}

// handle -> one coordinate (Part, a member pointer) of a vector answer
template <auto Get, auto Part>
BUILTIN_FUNCTION(AudioRow_CoordinateOfHandle)
{
    BuiltinArguments<1> a(argc, args);
    RValue_SetReal(&result, static_cast<double>(Get(KVGetInt32(a.v, 0)).*Part));
}

// (handle, x, y, z) -> nothing
template <auto Set>
BUILTIN_FUNCTION(AudioRow_TripleOnHandle)
{
    BuiltinArguments<4> a(argc, args);
    Set(KVGetInt32(a.v, 0), KVGetReal(a.v, 1), KVGetReal(a.v, 2), KVGetReal(a.v, 3));
}
