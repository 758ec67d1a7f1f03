// Conversions of script values to plain numbers and texts.
#pragma once

#include "Files/Code/Value/RValue.h"

// The value as a double: numbers and bools as they are, int32, int64 and references converted.
double RValue_ToReal(const RValue* v);
