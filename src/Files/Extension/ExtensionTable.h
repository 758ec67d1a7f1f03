// The extension function table: the functions of every loaded extension package, numbered from 0.
#pragma once

#include <cstdint>

// Appends a function and returns its index (its function id is 500000 + index). The name is not
// copied: it lives in the loaded game data.
int32_t Extension_AddFunction(const char* name);

// Names the function of index (its id), growing the table with unnamed entries up to it; false when
// memory ran out. The name is not copied.
bool Extension_SetFunction(int32_t index, const char* name);

// The index of the extension function with this name, or -1 (also for null and empty names).
int32_t Extension_FindFunction(const char* name);

// The name of the function with that index, or null when no package defines it.
const char* Extension_GetFunctionName(int32_t index);

int32_t Extension_FunctionCount();

// Forgets every function.
void Extension_ClearFunctions();

// EXTN chunk of the pre-scan: keeps where the extension definitions lie and reads the packages into
// the package table (Extension_LoadChunk); always true.
bool Extension_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// The pre-graphics call: the list is split at '|'; the first file that exists where libraries are
// loaded from (the bundle, never the save area) is loaded and its function called with the argument
// text. When none exists the failure is logged.
void Extension_CallInitFunction(const char* fileList, const char* functionName, const char* argument);
