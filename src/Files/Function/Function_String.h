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

#define STRING_BUILTIN_DECLARE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

STRING_BUILTIN_DECLARE(F_String);
STRING_BUILTIN_DECLARE(F_StringRaw);
STRING_BUILTIN_DECLARE(F_StringFormat);
STRING_BUILTIN_DECLARE(F_Chr);
STRING_BUILTIN_DECLARE(F_AnsiChar);
STRING_BUILTIN_DECLARE(F_Ord);
STRING_BUILTIN_DECLARE(F_StringLength);
STRING_BUILTIN_DECLARE(F_StringPos);
STRING_BUILTIN_DECLARE(F_StringPosExt);
STRING_BUILTIN_DECLARE(F_StringLastPos);
STRING_BUILTIN_DECLARE(F_StringLastPosExt);
STRING_BUILTIN_DECLARE(F_StringCopy);
STRING_BUILTIN_DECLARE(F_StringCharAt);
STRING_BUILTIN_DECLARE(F_StringOrdAt);
STRING_BUILTIN_DECLARE(F_StringByteLength);
STRING_BUILTIN_DECLARE(F_StringByteAt);
STRING_BUILTIN_DECLARE(F_StringSetByteAt);
STRING_BUILTIN_DECLARE(F_StringDelete);
STRING_BUILTIN_DECLARE(F_StringInsert);
STRING_BUILTIN_DECLARE(F_StringLower);
STRING_BUILTIN_DECLARE(F_StringUpper);
STRING_BUILTIN_DECLARE(F_StringRepeat);
STRING_BUILTIN_DECLARE(F_StringLetters);
STRING_BUILTIN_DECLARE(F_StringDigits);
STRING_BUILTIN_DECLARE(F_StringLettersDigits);
STRING_BUILTIN_DECLARE(F_StringReplace);
STRING_BUILTIN_DECLARE(F_StringReplaceAll);
STRING_BUILTIN_DECLARE(F_StringCount);
STRING_BUILTIN_DECLARE(F_StringHashToNewline);
STRING_BUILTIN_DECLARE(F_StringExt);
STRING_BUILTIN_DECLARE(F_StringTrimStart);
STRING_BUILTIN_DECLARE(F_StringTrimEnd);
STRING_BUILTIN_DECLARE(F_StringTrim);
STRING_BUILTIN_DECLARE(F_StringStartsWith);
STRING_BUILTIN_DECLARE(F_StringEndsWith);
STRING_BUILTIN_DECLARE(F_StringSplit);
STRING_BUILTIN_DECLARE(F_StringSplitExt);
STRING_BUILTIN_DECLARE(F_StringJoin);
STRING_BUILTIN_DECLARE(F_StringJoinExt);
STRING_BUILTIN_DECLARE(F_StringConcat);
STRING_BUILTIN_DECLARE(F_StringConcatExt);
STRING_BUILTIN_DECLARE(F_StringForeach);

#undef STRING_BUILTIN_DECLARE
