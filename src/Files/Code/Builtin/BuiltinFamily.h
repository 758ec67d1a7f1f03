// Built-in families as tables: each family is one constexpr table of rows registered by one call.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"

#include <cstddef>
#include <cstdint>
#include <span>

// One built-in of a family: its script name, its function, its declared argument count
// (FUNCTION_ANY_ARGUMENTS for any number) and whether its body reads only the arguments it is given
// (FunctionRecord::readsOnlyGiven).
struct BuiltinEntry {
    const char* name;
    BuiltinFunction function;
    int32_t argumentCount;
    bool readsOnlyGiven = false;
};

// Registers the rows in table order; a row's index is the registry count when it is added.
void Function_AddTable(std::span<const BuiltinEntry> table);
