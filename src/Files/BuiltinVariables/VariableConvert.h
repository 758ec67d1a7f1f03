// The conversions every built-in variable setter shares: numbers, narrowing, rounding, flags, indices and handles.
#pragma once

#include <cstdint>

struct RValue;

// A real as it is; every other kind through the general conversion, which raises for kinds it
// cannot read.
double Variable_ToNumber(const RValue* value);
// The number narrowed to the nearest f32.
float Variable_ToFloat(const RValue* value);
// The number rounded to the nearest integer, ties to even; NaN and values outside int32 give the
// processor's invalid value rather than an undefined conversion.
int32_t Variable_ToInt32(const RValue* value);
// The number truncated toward zero (alarms), with the same guard.
int32_t Variable_ToInt32Truncated(const RValue* value);

// The four flag rules.
bool Variable_FlagA(const RValue* value);  // f32, rounded, not 0
bool Variable_FlagB(const RValue* value);  // rounded, above 0.5
bool Variable_FlagC(const RValue* value);  // unrounded, above 0.5
bool Variable_FlagD(RValue* value);        // the boolean reader

// Fixed arrays: the index compared unsigned with the bound, so negative indices and the no-index
// value (ARRAY_NO_INDEX) select element 0.
inline int32_t Variable_BoundIndex(int32_t index, uint32_t bound)
{
    return static_cast<uint32_t>(index) < bound ? index : 0;
}

// Handles: a reference of the tag or a number, without a range check (the surface reader has no
// validator either). Other kinds are type errors of the readers.
int32_t Variable_ReadRef(RValue* value, uint32_t tag);
int32_t Variable_ReadRefUnbounded(RValue* value, uint32_t tag);
