// The variable-name registry: user variable names to slot ids (100000 and up) and back.
#pragma once

#include <cstdint>

class KVObjectBase;

// First id of user variables; ids below name built-in variables.
constexpr int32_t VARIABLE_USER_ID_BASE = 100000;

// Empties the registry, sizing the compiled-game global list and the name array for the given
// counts (clamped: they come from the data file), and makes a new name map.
void Code_Variable_Init(int32_t globalCount, int32_t entryCount);
// How many times the registry was emptied: an id handed out under an earlier count may name another
// variable now (a game loaded again in the same process).
uint32_t Code_Variable_Generation();

// Registered id, else built-in id, else a newly registered id.
int32_t Code_Variable_FindOrAdd(KVObjectBase* object, const char* name);

// For the current data format: as FindOrAdd. A name in the compiled-game global list also resolves
// to its registry id, so byte code and compiled code name the same variable by the same id.
int32_t Code_Variable_Resolve(const char* name);

// For the older data format: built-in id, else the id of an equal name in the legacy list, else a
// newly appended legacy name's id.
int32_t Code_Variable_ResolveLegacy(const char* name);

// Registered id or -1 (built-in names are not looked at).
int32_t Code_Variable_Find(const char* name);

// Registered id, else built-in id, else -1.
int32_t Code_Variable_FindAny(KVObjectBase* object, const char* name);

// Enters a copy of the name into the name map with the given id.
void Code_Variable_AddName(const char* name, int32_t id);

// The name of an id: built-in names below 100000, "<unknown variable>" for unknown user ids.
const char* Code_Variable_GetName(KVObjectBase* scope, int32_t id);

// Debugger look-up: built-in id; for scope kinds 0, 1, 2 and 4 the registered id (or -1); else -1.
int32_t Code_Variable_FindForDebugger(const char* name, int32_t scopeKind);

// Adds a name to the compiled game's global list (registering it as well); returns its registry id.
int32_t Code_Variable_AddCompiledGlobal(const char* name);

// Chooses between the current and the older data format for GetName.
void Code_Variable_SetLegacyFormat(bool legacy);

// User names registered so far (the name array's count).
int32_t Code_Variable_Count();

void Code_Variable_Shutdown();

// Whether the registry exists (made by Code_Variable_Init or the first registration): the script
// world is running.
bool Code_Variable_Exists();
