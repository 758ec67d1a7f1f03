// The text form of any script value, appended to a growing block of text.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

// Appends the text of v at *position in the block *start of *capacity bytes and keeps it
// zero-terminated; *position ends on the terminator. The block (null with capacity 0 to start) comes
// from the memory manager and grows to max(2 x capacity, used + length + 2) when the text does not
// fit; nothing is ever cut. The caller owns the block.
// Forms: numbers as integers when whole, else with two decimals ("NaN", "inf", "-inf"); strings
// as their text (quoted inside arrays); arrays "[ a,b ]"; ptr "%p" or "null"; undefined;
// objects through their "toString" method; int32, int64; bool "0" or "1"; references
// "ref <type> <index or asset name>"; nothing for the other kinds; an unset value is an error.
void RValue_ToText(char** position, char** start, int32_t* capacity, const RValue* v);
