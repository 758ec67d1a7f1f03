// The extension and external-library rows of the misc family: package queries and native functions defined and called by name.
#pragma once

#include "Files/Code/Script.h"

// external_define's fixed arguments before the argument kinds: library, function, calling
// convention, result kind and argument count.
constexpr int EXTERNAL_DEFINE_FIXED_ARGUMENTS = 5;
// Argument and result kinds of external_define.
constexpr int32_t EXTERNAL_KIND_REAL = 0;
constexpr int32_t EXTERNAL_KIND_STRING = 1;

BUILTIN_FUNCTION(F_ExtensionExists);
BUILTIN_FUNCTION(F_ExtensionGetVersion);
BUILTIN_FUNCTION(F_ExtensionGetOptions);
BUILTIN_FUNCTION(F_ExtensionGetOptionCount);
BUILTIN_FUNCTION(F_ExtensionGetOptionNames);
BUILTIN_FUNCTION(F_ExtensionGetOptionValue);
BUILTIN_FUNCTION(F_ExternalDefine);
BUILTIN_FUNCTION(F_ExternalCall);
BUILTIN_FUNCTION(F_ExternalFree);
