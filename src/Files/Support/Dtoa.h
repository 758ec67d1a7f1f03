// Correctly rounded binary-to-decimal conversion of doubles: shortest round-trip digits or n significant digits.
#pragma once

// Mode 0: the shortest digit string that reads back as the same double (of several such strings of
// that length, the one nearest the value; ties to even). Mode 2: max(1, digits) significant digits,
// correctly rounded with ties to even. Trailing zeros are never produced.
constexpr int kDtoaModeShortest = 0;
constexpr int kDtoaModeSignificant = 2;

// A double's exact decimal expansion has at most 767 significant digits; mode 2 never needs more.
constexpr int kDtoaMaxDigits = 800;

// Digits of a finite, non-zero value's magnitude into digits (room for kDtoaMaxDigits + 1 bytes,
// zero-terminated); *decimalExponent is e in value = 0.d1d2...dn x 10^e. Returns n. Any mode other
// than 0 is taken as mode 2. Allocates nothing and keeps no state, so any thread may call it.
int Dtoa_ToDigits(double value, int mode, int digitCount, char* digits, int* decimalExponent);

// The same as a new text released with Dtoa_Free: *sign is 1 for negative values (negative zero
// included); zero gives "0" with exponent 1; infinity and NaN give "Infinity" and "NaN" with exponent
// 9999. *end, when given, points at the text's terminator.
char* Dtoa(double value, int mode, int digitCount, int* decimalExponent, int* sign, char** end);
void Dtoa_Free(char* text);
