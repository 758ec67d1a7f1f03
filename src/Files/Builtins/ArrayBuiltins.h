// The array built-ins of the math family (creation, accessors, in-place writers, comparison) and the array helpers other families use.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CInstance;
struct RValue;
struct RefArray;

// The elements a built-in visits: count indexes from start, moving by step (+1 or -1).
struct ArrayRange {
    int64_t start = 0;
    int64_t step = 1;
    int64_t count = 0;
};

// Where a range warning goes: VM_Warning, or the error console (array_reduce).
enum class ArrayRangeReport { kWarning, kErrorConsole };

// The range rule of the array built-ins over an array of n elements: an offset (0 never warns) and a
// length (negative walks backwards). False after the bounds warning "<name> :: index is not within the
// array bounds.\n"; otherwise out holds the run (possibly empty).
bool Array_ResolveRange(int32_t n, double offset, double length, const char* name, ArrayRange* out,
                        ArrayRangeReport report = ArrayRangeReport::kWarning);

// Sets the length of the record to n (negative counts as 0): shrinking releases the dropped elements
// and leaves their slots undefined; growing past the capacity reallocates to exactly n slots of the
// number 0. A length beyond the largest array, or storage that cannot be had, is a run-time error of
// the current built-in and changes nothing; false then.
bool Array_Resize(RefArray* record, int64_t n);

// Appends a copy of value to the array held by arrayValue (geometric growth); nothing for null
// pointers or a value that is no array.
void Array_AppendRValue(RValue* arrayValue, const RValue* value);

// The result becomes a new array of the n numbers that follow (owner stamp 0).
void Array_CreateReals(RValue* result, int32_t n, ...);

// Deep equality of two arrays with the comparison epsilon: elements of b against elements of a,
// nested arrays by the same rule; a pair already being compared counts as equal (self-containing
// arrays end).
bool Array_EqualsDeep(RefArray* a, RefArray* b);

// Makes index a valid element of the record (the length becomes at least index + 1, new elements
// the number 0). An index beyond the largest array, or storage that cannot be had, is a run-time
// error of the current built-in; false then, with nothing changed.
bool Array_GrowToInclude(RefArray* record, int64_t index);

// Argument index read as a double when it was given, else the fallback (optional offsets and lengths).
double Array_ArgumentReal(int argc, RValue* args, int index, double fallback);

// The built-ins (family signature).
BUILTIN_FUNCTION(F_ArrayLength);
BUILTIN_FUNCTION(F_ArrayLength2D);
BUILTIN_FUNCTION(F_ArrayHeight2D);
BUILTIN_FUNCTION(F_ArrayGetInternal);
BUILTIN_FUNCTION(F_ArrayGet);
BUILTIN_FUNCTION(F_ArraySet);
BUILTIN_FUNCTION(F_ArraySetPre);
BUILTIN_FUNCTION(F_ArraySetPost);
BUILTIN_FUNCTION(F_ArrayGet2D);
BUILTIN_FUNCTION(F_ArraySet2D);
BUILTIN_FUNCTION(F_ArraySet2DPre);
BUILTIN_FUNCTION(F_ArraySet2DPost);
BUILTIN_FUNCTION(F_ArrayEquals);
BUILTIN_FUNCTION(F_ArrayCreate);
BUILTIN_FUNCTION(F_ArrayCopy);
BUILTIN_FUNCTION(F_ArrayResize);
BUILTIN_FUNCTION(F_ArrayPush);
BUILTIN_FUNCTION(F_ArrayPop);
BUILTIN_FUNCTION(F_ArrayShift);
BUILTIN_FUNCTION(F_ArrayInsert);
BUILTIN_FUNCTION(F_ArrayDelete);
BUILTIN_FUNCTION(F_ArrayFirst);
BUILTIN_FUNCTION(F_ArrayLast);
BUILTIN_FUNCTION(F_ArrayCreateExt);
BUILTIN_FUNCTION(F_ArrayGetIndex);
BUILTIN_FUNCTION(F_ArrayConcat);
BUILTIN_FUNCTION(F_ArraySetOwner);
