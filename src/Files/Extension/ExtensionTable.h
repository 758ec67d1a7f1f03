// The extension function table: the functions of every loaded extension package, numbered from 0.
#pragma once

#include <cstdint>

// Appends a function and returns its index (its function id is 500000 + index). The name is not
// copied: it lives in the loaded game data.
int32_t Extension_AddFunction(const char* name);

// The index of the extension function with this name, or -1 (also for null and empty names).
int32_t Extension_FindFunction(const char* name);

// The name of the function with that index, or null when no package defines it.
const char* Extension_GetFunctionName(int32_t index);

int32_t Extension_FunctionCount();

// Forgets every function.
void Extension_ClearFunctions();
