// The array built-ins of the math family that call functions per element, search, reorder, sort and treat arrays as sets.
#pragma once

#include <cstdint>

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

#define ARRAY_ITERATION_BUILTIN_DECLARE(name) \
    void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArraySort);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayShuffle);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayShuffleExt);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayFindIndex);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayContains);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayContainsExt);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayAny);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayAll);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayForEach);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayReduce);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayFilter);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayFilterExt);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayMap);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayMapExt);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayCopyWhile);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayUnique);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayUniqueExt);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayReverse);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayReverseExt);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayUnion);
ARRAY_ITERATION_BUILTIN_DECLARE(F_ArrayIntersection);
