// The extension functions by name and by id: the package table walked in order, and the functions a host adds outside any package.
#pragma once

#include <cstdint>

// The id of a function (scripts see it as 500000 + id), or -1: the packages in order, in each the first
// function (files in order, functions in order) whose name or external name is exactly this; the first
// such function with an id of 0 or more wins, then the functions added below. -1 for null and "".
int32_t Extension_GetFunctionId(const char* name);

// The name of the function with this id, or null: the packages in order, in each the first function of
// that id; the first non-empty name wins, then the functions added below. The text lives as long as
// its package.
const char* Extension_GetFunctionName(int32_t id);

// Adds a function outside any package (a host's own, as tests have) with the id after the highest
// any package or earlier added function declares, and returns that id. The name is copied.
int32_t Extension_AddFunction(const char* name);

// Forgets the functions added outside the packages.
void Extension_ClearFunctions();

// The pre-graphics call: the list is split at '|'; the first file that exists where libraries are
// loaded from (the bundle, never the save area) is loaded and its function called with the argument
// text. When none exists the failure is logged.
void Extension_CallInitFunction(const char* fileList, const char* functionName, const char* argument);
