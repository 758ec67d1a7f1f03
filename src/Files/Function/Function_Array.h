// The array built-ins of the math family (creation, accessors, in-place writers, comparison) and the array helpers other families use.
#pragma once

#include <cstdint>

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
#define ARRAY_BUILTIN_DECLARE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ARRAY_BUILTIN_DECLARE(F_ArrayLength);
ARRAY_BUILTIN_DECLARE(F_ArrayLength2D);
ARRAY_BUILTIN_DECLARE(F_ArrayHeight2D);
ARRAY_BUILTIN_DECLARE(F_ArrayGetInternal);
ARRAY_BUILTIN_DECLARE(F_ArrayGet);
ARRAY_BUILTIN_DECLARE(F_ArraySet);
ARRAY_BUILTIN_DECLARE(F_ArraySetPre);
ARRAY_BUILTIN_DECLARE(F_ArraySetPost);
ARRAY_BUILTIN_DECLARE(F_ArrayGet2D);
ARRAY_BUILTIN_DECLARE(F_ArraySet2D);
ARRAY_BUILTIN_DECLARE(F_ArraySet2DPre);
ARRAY_BUILTIN_DECLARE(F_ArraySet2DPost);
ARRAY_BUILTIN_DECLARE(F_ArrayEquals);
ARRAY_BUILTIN_DECLARE(F_ArrayCreate);
ARRAY_BUILTIN_DECLARE(F_ArrayCopy);
ARRAY_BUILTIN_DECLARE(F_ArrayResize);
ARRAY_BUILTIN_DECLARE(F_ArrayPush);
ARRAY_BUILTIN_DECLARE(F_ArrayPop);
ARRAY_BUILTIN_DECLARE(F_ArrayShift);
ARRAY_BUILTIN_DECLARE(F_ArrayInsert);
ARRAY_BUILTIN_DECLARE(F_ArrayDelete);
ARRAY_BUILTIN_DECLARE(F_ArrayFirst);
ARRAY_BUILTIN_DECLARE(F_ArrayLast);
ARRAY_BUILTIN_DECLARE(F_ArrayCreateExt);
ARRAY_BUILTIN_DECLARE(F_ArrayGetIndex);
ARRAY_BUILTIN_DECLARE(F_ArrayConcat);
ARRAY_BUILTIN_DECLARE(F_ArraySetOwner);
