// The script name table: one name per script slot, in slot order, and the look-up from name to slot.
#pragma once

#include <cstdint>

// Name given to a script slot that holds no script; such slots are never found by name.
constexpr const char* SCRIPT_MISSING_NAME = "Missing Func";

// Appends the name of the next script slot and returns the slot index. A null name marks an empty
// slot. The text is not copied: it lives in the loaded game data. A name given again later makes
// the later slot the one that is found.
int32_t Script_AddName(const char* name);

// The slot index of the script with this name, or -1 (also for null and empty names).
int32_t Script_FindIndex(const char* name);

// The name of slot index (SCRIPT_MISSING_NAME for an empty slot), or null outside the table.
const char* Script_GetSlotName(int32_t index);

int32_t Script_NameCount();

// Forgets every name.
void Script_ClearNames();
