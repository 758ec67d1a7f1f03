// Conversions between doubles and IEEE 754 binary16 (half-precision) words.
#pragma once

#include <cstdint>

// The double is first narrowed to a single float (round to nearest even), then its magnitude rounded
// half-up to 10 mantissa bits: overflow gives infinity, a quiet NaN 0x7E00 and any other NaN
// infinity (signs kept); below the normal range the significand is shifted into a subnormal without
// further rounding, and single-precision exponents below 103 give signed zero.
uint16_t Float_ToHalf(double value);

// Exact conversion of every half word (subnormals normalised, NaN payloads kept in the top bits).
float Half_ToFloat(uint16_t half);
