// In-place arithmetic on script values (+=, -=, *=, /=, %=) and their error report.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

// Each operator changes d (the left operand) by s (the right operand, only read; it may be d) and
// returns d. The kind of d chooses the rule: number and bool work in double (a bool becomes a
// number); int32 works in 32 bits with a number right operand giving a number and an int64 one an
// int64; int64 works in 64 bits; strings add to strings, and -=, /= and %= give numbers for them.
// Integer results wrap; integer quotients and remainders truncate toward zero (the most negative
// value by -1 gives itself and 0). An operand pair without a rule raises the invalid-types error and
// leaves d as it was; a zero integer divisor raises "divide by zero" or "unable to mod by 0", a zero
// or NaN real modulus "unable to mod by 0", also leaving d as it was.
RValue* RValue_AddInPlace(RValue* d, const RValue* s);
// d becomes a copy of s, and then the int32 n is subtracted from it.
RValue* RValue_SubtractInPlace(RValue* d, const RValue* s, int32_t n);
// A number, int32, int64 or bool d (whole kind word) times a string s repeats the string.
RValue* RValue_MultiplyInPlace(RValue* d, const RValue* s);
RValue* RValue_DivideInPlace(RValue* d, const RValue* s);
RValue* RValue_ModInPlace(RValue* d, const RValue* s);

// Raises "invalid type for <op> lhs=<text> (type=<kind>), rhs=<text> (type=<kind>)".
void RValue_ErrorInvalidTypes(const char* op, const RValue* left, const RValue* right);

// d becomes the text of s (empty when s is not a string or has none) repeated RValue_ToInt32(d)
// times; 0 or fewer times gives the empty string.
void RValue_RepeatString(RValue* d, const RValue* s);
