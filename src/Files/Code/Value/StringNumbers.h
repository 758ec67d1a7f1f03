// Text-to-number conversions of the run time: the parsers, their reporting forms and the script-level text-to-number rule.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

// Game option: a text converted to a real or an int64 must end with the number (no trailing text).
extern bool g_StrictNumberParsing;

// Parsers. Each writes what it read into *out (0 when nothing could be read) and returns success.
// Forms: "0x" with hexadecimal digits and "0b" with binary digits, where "_" joins further digit
// groups; otherwise a decimal number.

// Decimal floating point otherwise; when nothing was read, "ref " followed by a number. Success needs
// one character read and, with strict parsing, nothing after the number.
bool String_ParseReal(const char* text, double* out);
// Decimal integer (with "_" groups) otherwise, saturated to 32 bits. Success needs one character read
// and nothing after the number, whatever the strict flag says.
bool String_ParseInt32(const char* text, int32_t* out);
// 64-bit decimal integer otherwise (saturated), with the strict rule of String_ParseReal.
bool String_ParseInt64(const char* text, int64_t* out);
// A text String_ParseReal accepts gives value > 0.5; else "true" or "false" in any letter case.
bool String_ParseBool(const char* text, bool* out);

// Reporting forms: on failure *failed is set and, with report, the run-time error
// "unable to convert string \"...\" to bool|float|int64" is raised. Null texts fail.
// String_ToBool accepts String_ParseReal texts (value > 0.5) and exactly "true" and "false".
bool String_ToBool(const char* text, bool report, bool* failed);
double String_ToReal(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);

// The script language's number of a text, into a fresh slot: leading white space skipped, empty
// gives 0, "0x" hex digits give an integer (an int64 value when it does not fit a signed 32-bit
// integer or keepInt64 is set, else a number), "Infinity" with an optional sign, or a decimal number;
// only white space may follow. Anything else gives NaN.
void String_ToScriptNumber(RValue* out, const char* text, bool keepInt64);
