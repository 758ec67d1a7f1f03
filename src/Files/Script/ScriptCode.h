// The scripts of the script slots, as calls find them: by slot index, by script id, by name, by code index and by function.
#pragma once

#include <cstdint>
#include <vector>

class CCode;
class CScript;

// Empties the table, the names, the global-script list and both look-up caches (before a data file's
// scripts load).
void Script_Init();
// Deletes every script and the global-script blocks; empties the names and the caches (shutdown).
void Script_Free();

// Sizes the table to count empty slots (scripts are entered with Script_SetScript).
void Script_ResizeTable(int32_t count);
// Puts a script in a slot inside the table (owned); the slot's earlier script is deleted.
void Script_SetScript(int32_t index, CScript* script);

// Binds a script slot to its code block (not owned); the slot gets its script on first binding.
// The script takes the slot's name from the script name table, else the block's name. Null unbinds
// the code and keeps the script.
void Script_SetCode(int32_t index, CCode* code);

// The code block of a script slot; null for slots without one and outside the table.
CCode* Script_GetCode(int32_t index);

// The script of a slot; null for empty slots and outside the table.
CScript* Script_Get(int32_t index);

// Slots in the table.
int32_t Script_Count();

// Whether the slot named by a script id (100000 and up) or a slot index holds a script.
bool Script_Exists(int32_t idOrIndex);

// The first script whose code block has this code index, or null; answers are cached.
CScript* Script_FindByCodeIndex(int32_t codeIndex);

// The script bound to this code block, or null.
CScript* Script_FindByCode(const CCode* code);

// The script whose natively compiled function this is (its row of the game's function table), or
// null; answers are cached.
CScript* Script_FindByFunction(const void* function);

// Prefix of the names natively compiled scripts carry; script names are shown without it.
constexpr const char* SCRIPT_COMPILED_NAME_PREFIX = "tdl_Script_";

// The name of a script slot (a script id or a slot index) without SCRIPT_COMPILED_NAME_PREFIX;
// "<undefined>" for slots without a named script and outside the table.
const char* Script_GetName(int32_t idOrIndex);

// The id (100000 + index) of the last script named name or SCRIPT_COMPILED_NAME_PREFIX + name;
// -1 when none.
int32_t Script_FindId(const char* name);

// Appends the id of every slot, empty ones included.
void Script_GetIds(std::vector<int32_t>& ids);

// The global scripts: code ids the game runs once with the global scope when it is prepared (the
// ids are not copied: they live in the loaded game data).
void Script_SetGlobalScripts(const uint32_t* codeIds, int32_t count);
int32_t Script_GetGlobalScriptCount();

// Deletes every script and forgets every binding.
void Script_ClearCode();
