// The table of built-in variables: names, getters and setters, found by name or by id.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// Getter and setter of a built-in variable: (instance, array index, value) -> success.
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariable {
    char* name;  // heap copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    uint8_t canSet;
};

// Built-in variable ids are table indices; the table has room for this many, more than the engine
// registers, and ids stay far below the first user variable id.
constexpr int32_t BUILTIN_VARIABLE_CAPACITY = 500;

// Appends a variable; a full table reports "INTERNAL ERROR: Adding too many variables" in a message
// box (Support_MessageBox) and adds nothing.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);

// The id of a built-in name, or -1.
int32_t Variable_BuiltIn_Find(const char* name);

// The name of a built-in id, "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int32_t id);

// Entries in the table (read inline: the interpreter checks it on every argument read).
extern int32_t g_VariableBuiltInCount;
inline int32_t Variable_BuiltIn_Count()
{
    return g_VariableBuiltInCount;
}
const BuiltinVariable* Variable_BuiltIn_Get(int32_t id);

// Frees the names and empties the table (the boundary is forgotten too).
void Variable_BuiltIn_Clear();
// Variable_BuiltIn_Clear, then the global variables are released.
void Variable_ReleaseTables();

// Calls the getter of a built-in id: out becomes unset first; false for ids outside the table, for a
// variable without getter, or when the getter fails.
bool Variable_BuiltIn_Get(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);

// Records the current count as the instance boundary: ids below it are per-instance variables, ids
// from it up are process-wide. Called between the two registration blocks.
void Variable_BuiltIn_MarkInstanceBoundary();
// The boundary; the whole table when it was never marked.
int32_t Variable_BuiltIn_InstanceCount();
