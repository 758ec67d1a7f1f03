// Three-way comparison of script values with a tolerance, used by compiled code and the built-ins.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

// Results of RValue_Compare.
constexpr int32_t COMPARE_BELOW = -1;
constexpr int32_t COMPARE_EQUAL = 0;
constexpr int32_t COMPARE_ABOVE_OR_DIFFERENT = 1;
constexpr int32_t COMPARE_UNORDERED = -2;

// 0 when a equals b, -1 when a is below b, 1 when a is above b or the two differ, -2 when they are
// unordered (NaN differences, undefined against a number or object). Numbers are equal within
// epsilon (a number against an int32 or a reference compares in single precision); strings compare
// bytewise; integers exactly; arrays, pointers and objects by identity. With strict set, an array
// compared with a number or object raises "Illegal array use" and a text that does not convert
// raises its conversion error. Comparing an unset value raises "Cannot compare unset variables".
int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict);
