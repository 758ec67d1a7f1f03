// Global variables: the game's variable counts, the per-variable global flag table and the globals' saved-game record.
#pragma once

#include <cstdint>

class ValueStream;

// Entries of the global flag table made at start-up: one byte per user variable id from 100000;
// ids beyond read as not global.
constexpr int32_t GLOBAL_FLAG_TABLE_INITIAL = 10000;

// The counts the game data states: global variables (checked by saved games) and instance
// variables (the variable capacity of a new instance). Negative counts are taken as 0.
void Variable_SetGameCounts(int32_t globalCount, int32_t instanceCount);
int32_t Variable_GetGameGlobalCount();
// The instance variable count, 2 when the game data gives none.
int32_t Variable_GetInstanceSlotCount();

// Allocates the global flag table (all 0); after the game data is loaded.
void Variable_Global_Init();
// Frees the global flag table.
void Variable_Global_Release();
// The flag byte of a user id (1: the variable lives in the global scope); 0 outside the table.
uint8_t Variable_IsGlobalFlagged(int32_t id);
// Sets the flag byte of a user id inside the table; false outside it.
bool Variable_SetGlobalFlag(int32_t id, bool global);
int32_t Variable_GetGlobalFlagCount();

// The globals' saved-game record: the game's global count, the flag table, then every variable of
// the global-scope object with its value.
void Variable_SaveGlobals(ValueStream* stream);
// Reads the record back. Counts are bounded by the data left; values that held objects or
// pointers come back as undefined (objects and accessors are skipped unless includeObjects).
// A record of another game or a damaged record raises a run-time error and gives false.
bool Variable_LoadGlobals(ValueStream* stream, bool includeObjects);
// Reads the record as the load would, without changing anything, leaving the stream's position after
// it; false with the reason in *failure when the load would fail.
bool Variable_CheckSavedGlobals(ValueStream* stream, const char** failure);
