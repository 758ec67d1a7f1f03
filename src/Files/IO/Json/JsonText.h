// JSON text and script values: parsing a text into a value and writing a value as plain text.
#pragma once

#include <string>

#include "Files/Code/Script.h"

// Nesting json-c's tokener accepts by default.
constexpr int kJsonDefaultDepth = 32;

// out = the value of the JSON text (undefined first; a null text gives true and undefined). False
// on a parse error, on trailing characters other than white space, or on nesting deeper than
// maxDepth; error (when given) then holds json-c's description.
bool JSON_ParseToRValue(RValue* out, const char* text, int maxDepth = kJsonDefaultDepth, std::string* error = nullptr);

// The value written as plain JSON text (JSON_RValueToObject with the empty key); "null" for a value
// JSON cannot hold.
std::string JSON_StringifyPlain(const RValue* value);
