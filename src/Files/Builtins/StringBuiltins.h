// The string built-ins of the math family and the text helpers other families call (placeholders, replace, trims).
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Placeholder formatting: out receives format with each "{i}" (i < count, written exactly so) replaced
// by texts[i]; with escapes, "{{" and "}}" become single braces. Count 0 gives the format untouched;
// a null format gives nothing. Placeholders are read as digits after "{", so the work is linear.
void String_FormatPlaceholders(TextBuilder& out, const char* format, const char* const* texts, int32_t count,
                               bool escapes);

// The core of string (escapes on) and @@string@@ (escapes off): one string argument is returned
// itself, a string with more arguments is a placeholder format, any other value gives its text form;
// no argument gives the empty string.
void String_FromArguments(RValue& result, int argc, RValue* args, bool escapes);

// out receives text with the first (or, with all, every non-overlapping) occurrence of needle
// replaced; an empty needle gives a plain copy.
void String_Replace(TextBuilder& out, const char* text, const char* needle, const char* replacement, bool all);

// Bytes the set's texts remove from the start of text (*count), and the length left when they are
// removed from the end of the length bytes of text (*length): the texts are tried in array order and
// the first that fits is removed, then the trial restarts; empty texts are skipped. -1 when an element
// is not a string.
void String_TrimStartBySet(const char* text, const RefArray* set, int32_t* count);
void String_TrimEndBySet(const char* text, int32_t length, const RefArray* set, int32_t* remaining);

BUILTIN_FUNCTION(F_String);
BUILTIN_FUNCTION(F_StringRaw);
BUILTIN_FUNCTION(F_StringFormat);
BUILTIN_FUNCTION(F_Chr);
BUILTIN_FUNCTION(F_AnsiChar);
BUILTIN_FUNCTION(F_Ord);
BUILTIN_FUNCTION(F_StringLength);
BUILTIN_FUNCTION(F_StringPos);
BUILTIN_FUNCTION(F_StringPosExt);
BUILTIN_FUNCTION(F_StringLastPos);
BUILTIN_FUNCTION(F_StringLastPosExt);
BUILTIN_FUNCTION(F_StringCopy);
BUILTIN_FUNCTION(F_StringCharAt);
BUILTIN_FUNCTION(F_StringOrdAt);
BUILTIN_FUNCTION(F_StringByteLength);
BUILTIN_FUNCTION(F_StringByteAt);
BUILTIN_FUNCTION(F_StringSetByteAt);
BUILTIN_FUNCTION(F_StringDelete);
BUILTIN_FUNCTION(F_StringInsert);
BUILTIN_FUNCTION(F_StringLower);
BUILTIN_FUNCTION(F_StringUpper);
BUILTIN_FUNCTION(F_StringRepeat);
BUILTIN_FUNCTION(F_StringLetters);
BUILTIN_FUNCTION(F_StringDigits);
BUILTIN_FUNCTION(F_StringLettersDigits);
BUILTIN_FUNCTION(F_StringReplace);
BUILTIN_FUNCTION(F_StringReplaceAll);
BUILTIN_FUNCTION(F_StringCount);
BUILTIN_FUNCTION(F_StringHashToNewline);
BUILTIN_FUNCTION(F_StringExt);
BUILTIN_FUNCTION(F_StringTrimStart);
BUILTIN_FUNCTION(F_StringTrimEnd);
BUILTIN_FUNCTION(F_StringTrim);
BUILTIN_FUNCTION(F_StringStartsWith);
BUILTIN_FUNCTION(F_StringEndsWith);
BUILTIN_FUNCTION(F_StringSplit);
BUILTIN_FUNCTION(F_StringSplitExt);
BUILTIN_FUNCTION(F_StringJoin);
BUILTIN_FUNCTION(F_StringJoinExt);
BUILTIN_FUNCTION(F_StringConcat);
BUILTIN_FUNCTION(F_StringConcatExt);
BUILTIN_FUNCTION(F_StringForeach);

#undef STRING_BUILTIN_DECLARE
