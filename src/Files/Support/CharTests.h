// Character tests of the script-level number conversion: radix digits and Unicode white space.
#pragma once

#include <cstdint>

// True when the character is one of the first radix characters of "0123456789abcdefghijklmnopqrstuvwxyz"
// or of its upper-case form; false for a radix below 1.
bool Char_IsRadixDigit(int character, int radix);

// True for U+0020, U+0009 to U+000D, U+00A0 and U+2028, and above U+00A0 for the spacing marks (Mc),
// separators (Zs, Zl, Zp) and the control, format, surrogate and private-use categories.
bool Char_IsWhiteSpace(uint32_t codePoint);
