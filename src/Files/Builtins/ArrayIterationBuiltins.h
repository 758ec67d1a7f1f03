// The array built-ins of the math family that call functions per element, search, reorder, sort and treat arrays as sets.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CInstance;
class KVObjectBase;
struct RValue;

// The comparators of array_sort over two element values: RValue_Compare with the comparison epsilon
// (an unordered answer sorts as less), its negation, and the innermost sort record's function
// (its result truncated to an int; negative puts a first).
int ArraySort_CompareAscending(const void* a, const void* b);
int ArraySort_CompareDescending(const void* a, const void* b);
int ArraySort_CompareScript(const void* a, const void* b);

// Records {function, self, other} of the sorts with a function in progress (innermost last).
int32_t ArraySort_ContextDepth();
// Forgets every record (tests).
void ArraySort_ResetForTests();

BUILTIN_FUNCTION(F_ArraySort);
BUILTIN_FUNCTION(F_ArrayShuffle);
BUILTIN_FUNCTION(F_ArrayShuffleExt);
BUILTIN_FUNCTION(F_ArrayFindIndex);
BUILTIN_FUNCTION(F_ArrayContains);
BUILTIN_FUNCTION(F_ArrayContainsExt);
BUILTIN_FUNCTION(F_ArrayAny);
BUILTIN_FUNCTION(F_ArrayAll);
BUILTIN_FUNCTION(F_ArrayForEach);
BUILTIN_FUNCTION(F_ArrayReduce);
BUILTIN_FUNCTION(F_ArrayFilter);
BUILTIN_FUNCTION(F_ArrayFilterExt);
BUILTIN_FUNCTION(F_ArrayMap);
BUILTIN_FUNCTION(F_ArrayMapExt);
BUILTIN_FUNCTION(F_ArrayCopyWhile);
BUILTIN_FUNCTION(F_ArrayUnique);
BUILTIN_FUNCTION(F_ArrayUniqueExt);
BUILTIN_FUNCTION(F_ArrayReverse);
BUILTIN_FUNCTION(F_ArrayReverseExt);
BUILTIN_FUNCTION(F_ArrayUnion);
BUILTIN_FUNCTION(F_ArrayIntersection);
