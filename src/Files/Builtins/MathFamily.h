// The math family of built-ins: type tests, methods, arrays, random numbers, maths and strings.
#pragma once

#include <cstdint>

struct RValue;

// Registers the math family's table in its fixed order ("is_bool", "is_real", ... "weak_ref_any_alive");
// rows of built-ins not written yet hold their places as comments in the table.
void Math_RegisterFunctions();

// min(max(x, lo), hi): hi when lo > hi.
double Math_Clamp(double x, double lo, double hi);
double Math_DegToRad(double degrees);
// 1 above 0, 0 at 0, -1 otherwise (NaN included).
double Math_Sign(double x);
// A copy of one of the values drawn with Random_NextInt(count); 0 for no values.
void Math_ChooseValue(RValue& result, int32_t count, RValue* values);

// The bodies of choose, clamp and irandom_range for natively compiled code, which calls them
// directly: choose copies one of the values into result (undefined for none); clamp works on
// doubles; irandom_range gives min(a, b) plus a random integer below |b - a| + 1.
void KVC_Choose(RValue* result, int32_t count, RValue** values);
double KVC_Clamp(double value, double low, double high);
double KVC_IRandomRange(int64_t a, int64_t b);
