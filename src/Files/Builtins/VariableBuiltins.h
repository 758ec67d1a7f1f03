// The variable and struct built-ins of the misc family: access by name or hash on globals, instances and structs, names, removal, iteration and static structs.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// The id that marks a function's static variables as initialised: counted, never named.
constexpr int32_t VARIABLE_STATICS_MARKER_ID = 99999;
// Script function indices start here; static_get of a smaller number has no struct.
constexpr int32_t VARIABLE_FIRST_SCRIPT_INDEX = 100000;

BUILTIN_FUNCTION(F_VariableGlobalExists);
BUILTIN_FUNCTION(F_VariableGlobalGet);
BUILTIN_FUNCTION(F_VariableGlobalSet);
BUILTIN_FUNCTION(F_VariableStructExists);
BUILTIN_FUNCTION(F_StructExistsFromHash);
BUILTIN_FUNCTION(F_VariableStructGet);
BUILTIN_FUNCTION(F_StructGetFromHash);
BUILTIN_FUNCTION(F_VariableStructSet);
BUILTIN_FUNCTION(F_StructSetFromHash);
BUILTIN_FUNCTION(F_VariableStructSetPre);
BUILTIN_FUNCTION(F_VariableStructSetPost);
BUILTIN_FUNCTION(F_VariableStructGetNames);
BUILTIN_FUNCTION(F_VariableStructNamesCount);
BUILTIN_FUNCTION(F_VariableStructRemove);
BUILTIN_FUNCTION(F_StructRemoveFromHash);
BUILTIN_FUNCTION(F_StructForeach);
BUILTIN_FUNCTION(F_VariableGetHash);
BUILTIN_FUNCTION(F_StaticGet);
BUILTIN_FUNCTION(F_StaticSet);

// Removes variable id from the object's table (the value freed, its cell back to the pool); false
// when the table has no such entry.
bool Variables_Remove(KVObjectBase* object, int32_t id);
