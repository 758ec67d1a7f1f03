// Argument readers of built-in functions: each reads argument index of the argument array as one type.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class KVObjectBase;

// Every reader raises a run-time error naming the current built-in, the argument (index + 1 unless
// said otherwise) and the kind it found, and then gives its fallback result. A string whose text
// begins with a decimal digit is first converted by the script-level number rule where a number is
// expected.

// number > 0.5; bool != 0; int32, ref, int64 > 0; ptr, object not null; undefined false. (false)
bool KVGetBool(RValue* args, int index);
// number, bool truncated through 64 bits then the low 32 bits; instance id; int32, int64, ref low
// 32 bits. (0)
int32_t KVGetInt32(RValue* args, int index);
// As KVGetInt32, except that a negative number is truncated through 32 bits. (0)
uint32_t KVGetUint32(RValue* args, int index);
// number, bool truncated; instance id; int32, ref sign-extended; int64. (0)
int64_t KVGetInt64(RValue* args, int index);
// number, bool; int32, ref, int64 converted. (0.0)
double KVGetReal(RValue* args, int index);
// number, bool; a "-" and a digit also start a number text; instance id; int32, ref, int64. (0)
float KVGetFloat(RValue* args, int index);
// ptr only. (null)
void* KVGetPtr(RValue* args, int index);
// number truncated; ptr; int32, ref sign-extended; int64; bools are refused. (-1)
int64_t KVGetPtrOrInt(RValue* args, int index);
// A string's text ("" without one); the text form of numbers, arrays, ptr, undefined, objects,
// int32, int64, bool and ref, copied into the nursery (valid until the next frame). ("")
const char* KVGetString(RValue* args, int index);
// As KVGetString, but null for the kinds it refuses (after the same error).
const char* KVGetStringOrNull(RValue* args, int index);
// True for a struct value: an object of the struct kind (not an instance, method or engine object).
// The test for code that refuses other kinds with its own message.
bool RValue_IsStruct(const RValue* value);
// A struct: kind word exactly 6 with an object that is not an instance. (null)
KVObjectBase* KVGetStruct(RValue* args, int index);
// An array's record; with mustBeMutable an immutable array is refused. Messages count arguments
// from 0. (null)
RefArray* KVGetArray(RValue* args, int index, bool mustBeMutable);
// A method value as it is; a number, int32, int64, bool or script reference becomes a method value
// (made by the registered "method" built-in, unbound) that lives in the nursery. Messages count
// from 0. (null)
RValue* KVGetMethodOrFunction(RValue* args, int index, KVObjectBase* self, KVObjectBase* other);

// The index of a reference to a resource of the type tag: a reference of that tag gives its index; a
// reference of another tag, undefined and objects are errors (lenient: -1 without a message); other
// kinds are read with KVGetInt32. *reported (when given) says whether an error was raised.
int32_t KVGetRefIndex(RValue* args, int index, uint32_t tag, bool lenient, bool* reported = nullptr);
// KVGetRefIndex, then unless silent 0 <= index < count and, with a table, a non-null entry there.
// A failure is an error; the index is returned as read.
int32_t KVGetRef(RValue* args, int index, uint32_t tag, int32_t count, void* const* table, bool silent,
                 bool lenient);
// KVGetRefIndex, then unless silent the validator (when given) must accept the index.
using RefValidator = bool (*)(int32_t index);
int32_t KVGetRefUnbounded(RValue* args, int index, uint32_t tag, RefValidator validator, bool silent,
                          bool lenient);

// True when self is an instance; otherwise raises "<built-in>() must be called in an instance context".
bool Builtin_RequireInstance(const KVObjectBase* self);
