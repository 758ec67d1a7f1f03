// JSON text and script values: json-c's tokener and writer around the tree conversions, callable on any text.
#pragma once

#include <string>

#include "Files/Code/Script.h"
#include "Files/IO/Json/JsonCallScope.h"

struct json_object;

// What json-c's tokener gives as the description of trailing characters refused in strict mode.
constexpr const char* kJsonExtraCharacters = "extra characters at the end of JSON";

// Parses the whole text with a tokener of that depth into *tree (null for a top-level JSON null;
// the caller puts the tree). With strict, characters other than white space after the value are an
// error. False on an error, with json-c's description (or kJsonExtraCharacters) in error.
bool JSON_Tokenize(const char* text, int depth, bool strict, json_object** tree, std::string* error);

// How a parse in the call's settings ended.
enum class JsonParseOutcome {
    kParsed,
    kRefused,    // not JSON (error holds the description)
    kUnwinding,  // a parse filter left an exception unwinding: out stays undefined
};

// out (which holds nothing) = the value of the text, converted with JSON_ObjectToRValue and the
// empty key in the settings of the call in progress (json_parse's own work); strict trailing
// characters follow the game option. A top-level JSON null gives undefined.
JsonParseOutcome JSON_ParseText(RValue* out, const char* text, std::string* error);

// out = the value of the JSON text under plain settings (undefined first; a null text gives true and
// undefined). False on a parse error, on nesting deeper than maxDepth, or in strict mode (the game
// option) on trailing characters other than white space; error (when given) then holds the
// description.
bool JSON_ParseToRValue(RValue* out, const char* text, int maxDepth = kJsonTokenerDepth, std::string* error = nullptr);

// The value as JSON text in the settings of the call in progress (json_stringify's own work):
// json-c's writer plain, or pretty with line breaks and two spaces per level. False (text
// untouched) when the walk stopped: a value nested beyond kJsonNestingLimit (JsonCall_Current()
// tells which) or a filter that left an exception unwinding.
bool JSON_StringifyValue(const RValue* value, bool pretty, std::string* text);

// The value written as plain JSON text under plain settings; "null" for a value JSON cannot hold or
// one nested beyond kJsonNestingLimit.
std::string JSON_StringifyPlain(const RValue* value);

// json-c's text of a tree, plain or pretty (the stored format: its number writing and escaping).
std::string JSON_WriteTree(json_object* tree, bool pretty);

// Puts a parsed tree (null allowed). The tree of a text of textBytes or more goes back to the
// allocator on a job-manager worker, so the script does not wait for its millions of frees; a smaller
// one, or any without a job manager, is put at once.
void JSON_ReleaseTree(json_object* tree, size_t textBytes);
