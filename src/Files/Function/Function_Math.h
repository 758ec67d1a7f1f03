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
