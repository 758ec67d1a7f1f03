// Conversions of one script value to a bool, an integer, a real, a pointer or a hash.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

// Each conversion accepts the kinds its rules name and raises a run-time error for the others (or a
// text that does not parse); after an error the result is false, 0, 0.0 or null. An object converts
// as its instance id when it is an instance.

// number, bool: > 0.5; string: parsed as a bool; int32, ref, int64: > 0; ptr, object: not null;
// undefined: false.
bool RValue_ToBool(const RValue* v);
// number, bool: truncated toward zero (outside the int32 range or NaN: the most negative int32);
// string: parsed as an integer; int32, ref, int64, ptr: the low 32 bits.
int32_t RValue_ToInt32(const RValue* v);
// number, bool: NaN 0, infinities saturate, else truncated (outside the range: the most negative
// int64); string: parsed as an int64; int32, ref: sign-extended; int64, ptr: the payload.
int64_t RValue_ToInt64(const RValue* v);
// number, bool: the value; string: parsed as a number; int32, ref, int64: converted.
double RValue_ToReal(const RValue* v);
// number, bool: truncated to 64 bits; string: read as hexadecimal; int32, ref: sign-extended; int64,
// ptr: the payload; object: the object; array: the array record.
void* RValue_ToPtr(const RValue* v);
// For set-like operations: a string's CRC-32 (0 without a record), undefined 1, int32 its value,
// every other kind its raw payload; an unset value is an error and gives its payload.
int64_t RValue_ToHash(const RValue* v);

// The instance id of an object value holding an instance; false for any other value.
bool RValue_InstanceId(const RValue* v, int32_t* id);
