// Script-language conversions of values to primitives, strings and numbers, the callable test and strict equality.
#pragma once

class KVObjectBase;
struct RValue;

// Results of the conversions.
constexpr int JS_CONVERT_DONE = 0;
constexpr int JS_CONVERT_FAILED = 1;
constexpr int JS_CONVERT_UNWINDING = 2;  // a called method left an exception unwinding: pass it on

// Conversion hints.
constexpr int JS_HINT_NUMBER = 0;
constexpr int JS_HINT_STRING = 1;

// Each conversion releases out's old content before writing it.

// Primitives (number, string, undefined, int32, int64, null, bool, reference) are copied; objects
// go through JS_DefaultValue; other kinds raise "unhandled type for F_JS_ToPrimitive (%d)" (FAILED).
int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint);

// The object's own conversion: "toString" then "valueOf" for the string hint, "valueOf" alone
// otherwise; the first that is a method and returns a primitive gives the answer. Without one the
// number hint gives NaN and the string hint FAILED.
int JS_DefaultValue(KVObjectBase* object, RValue* out, int hint);

// The script text of a value: numbers in their shortest round-trip form ("NaN", "Infinity",
// "-Infinity", "0"), integer kinds in decimal, strings themselves, "undefined", "null", "true" and
// "false", objects through their primitive, "[[unknown]]" for the other kinds.
int F_JS_ToString(RValue* out, const RValue* value);

// The script number of a value: numbers and bools themselves, int32 and references their low 32
// bits, int64 converted, null and undefined 0, strings by the script text rules (hexadecimal texts
// as int64 when they do not fit an int32, or always with keepInt64), instances their id, other
// objects through their primitive. Other kinds leave out untouched (DONE).
int F_JS_ToNumber(RValue* out, const RValue* value, bool keepInt64);

// True only for an object value holding a method object. Arrays, pointers, vectors, accessors,
// iterators and unset values raise "unhandled type for JS_IsCallable %d" and give false.
bool JS_IsCallable(const RValue* value);

// Strict equality: the same kind and the same value (numbers without NaN, texts byte for byte, the
// same object or array; undefined and null always equal themselves).
bool JS_StrictEquals(const RValue* a, const RValue* b);
