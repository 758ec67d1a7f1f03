// The script table: one script per slot, the look-up caches and the global-script list.
#include "Files/Script/ScriptCode.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptState.h"
#include "Files/Script/ScriptTable.h"
#include "Platform/Console.h"

#include <cstdio>
#include <cstring>

namespace {

// Longest name Script_FindId builds with the compiled-name prefix (the rest is cut).
constexpr size_t kFindIdNameBytes = 1024;

// Owns the scripts in the table, the blocks in globalCode and both caches; globalIds only points
// at memory kept elsewhere.
ScriptState g_Scripts;

const char* SlotName(int32_t index, const CCode* code)
{
    const char* name = Script_GetSlotName(index);
    if (name != nullptr && name != SCRIPT_MISSING_NAME) {
        return name;
    }
    return code != nullptr ? code->name : nullptr;
}

// Maps a script id to its slot; any other number passes unchanged as an index, and Script_Get does
// the range check.
int32_t IndexOf(int32_t idOrIndex)
{
    return Function_IsScriptId(idOrIndex) ? Function_ScriptIndexFromId(idOrIndex) : idOrIndex;
}

void DeleteScripts()
{
    for (CScript* script : g_Scripts.table) {
        delete script;
    }
    std::vector<CScript*>().swap(g_Scripts.table);
}

void DropGlobalScripts()
{
    for (CCode* code : g_Scripts.globalCode) {
        delete code;
    }
    std::vector<CCode*>().swap(g_Scripts.globalCode);
    g_Scripts.globalIds = nullptr;
    g_Scripts.globalCount = 0;
}

// Scans in slot order, so the lowest of several matching slots wins; empty slots are not passed to
// the test.
template <class Found>
CScript* FirstScript(Found found)
{
    for (CScript* script : g_Scripts.table) {
        if (script != nullptr && found(script)) {
            return script;
        }
    }
    return nullptr;
}

}  // namespace

ScriptState& Script_State()
{
    return g_Scripts;
}

// Empty when the last error is not a string or has no text; the result is a copy that outlives the
// local value.
std::string Script_LastErrorText()
{
    ScopedRValue text;
    Error_GetLastText(&text.value);
    const RValue& v = text.value;
    return v.Kind() == KIND_STRING && v.str != nullptr && v.str->text != nullptr ? v.str->text : "";
}

void Script_ClearCaches()
{
    // What a script id names may have changed: script calls look their callee up again, and the
    // shared unbound methods go (a new script can take the address of one that was freed, and a
    // method kept for the old one would pass for the new one's).
    VM_InvalidateCallBindings();
    Method_ClearCache();
    delete g_Scripts.functionCache;
    g_Scripts.functionCache = nullptr;
    delete g_Scripts.codeIndexCache;
    g_Scripts.codeIndexCache = nullptr;
}

void Script_Init()
{
    if (!g_Scripts.table.empty()) {
        DebugConsole->Output("Script_Init called with Script_Main_number %d\n", Script_Count());
    }
    Script_ClearNames();
    DeleteScripts();
    // The global script ids point into the previous game's image.
    DropGlobalScripts();
    // Both caches would otherwise hand out scripts of the game that was just unloaded.
    Script_ClearCaches();
}

void Script_Free()
{
    // Logged first, since the calls below set both counts to 0.
    DebugConsole->Output("Script_Free called with %d and global %d\n", Script_Count(), g_Scripts.globalCount);
    DeleteScripts();
    Script_ClearNames();
    DropGlobalScripts();
    Script_ClearCaches();
}

void Script_ResizeTable(int32_t count)
{
    DeleteScripts();
    g_Scripts.table.assign(static_cast<size_t>(count > 0 ? count : 0), nullptr);
    Script_ClearCaches();
}

// Takes ownership whatever the index: outside the table the script is deleted at once, otherwise
// it replaces and deletes the slot's old one. The table does not grow here, so Script_ResizeTable
// must come first.
void Script_SetScript(int32_t index, CScript* script)
{
    if (index < 0 || static_cast<size_t>(index) >= g_Scripts.table.size()) {
        delete script;
        return;
    }
    delete g_Scripts.table[static_cast<size_t>(index)];
    g_Scripts.table[static_cast<size_t>(index)] = script;
    Script_ClearCaches();
}

// Unlike Script_SetScript, this grows the table to reach the index: slot 5 of a 3-slot table makes
// it 6 long, the new slots empty. Null code makes no script in an empty slot; on an existing
// script it unbinds the block and leaves codeIndex as it was.
void Script_SetCode(int32_t index, CCode* code)
{
    if (index < 0) {
        return;
    }
    std::vector<CScript*>& scripts = g_Scripts.table;
    if (static_cast<size_t>(index) >= scripts.size()) {
        scripts.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    CScript*& script = scripts[static_cast<size_t>(index)];
    if (script == nullptr) {
        if (code == nullptr) {
            return;
        }
        script = new CScript(SlotName(index, code));
    }
    // Only a block the script owns is freed. The incoming one is not owned, so the flag goes off
    // and a later rebinding leaves that block alone.
    if (script->ownsCode) {
        delete script->code;
        script->ownsCode = false;
    }
    script->code = code;
    if (code != nullptr) {
        // The constructor flag shares the word with the index, which is why the index alone is
        // read through SCRIPT_CODE_INDEX_MASK.
        script->codeIndex = static_cast<uint32_t>(code->index) | (code->flags & CODE_FLAG_CONSTRUCTOR);
    }
    // A binding changed: cached answers may be stale.
    Script_ClearCaches();
}

CCode* Script_GetCode(int32_t index)
{
    CScript* script = Script_Get(index);
    return script != nullptr ? script->GetCode() : nullptr;
}

CScript* Script_Get(int32_t index)
{
    const std::vector<CScript*>& scripts = g_Scripts.table;
    return index >= 0 && static_cast<size_t>(index) < scripts.size() ? scripts[static_cast<size_t>(index)] : nullptr;
}

int32_t Script_Count()
{
    return static_cast<int32_t>(g_Scripts.table.size());
}

bool Script_Exists(int32_t idOrIndex)
{
    return Script_Get(IndexOf(idOrIndex)) != nullptr;
}

// Compares the index of the bound code block, not the script's codeIndex field, so a script
// without a block is not found.
CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    if (g_Scripts.codeIndexCache == nullptr) {
        g_Scripts.codeIndexCache = new ScriptCodeIndexCache(kScriptCacheCapacity);
    }
    // A hit may hold null, because failed searches are cached too. That spares the scan, but a
    // newly bound script stays hidden unless the caches are cleared, as Script_SetCode and
    // Script_SetScript do.
    if (CScript** cached = g_Scripts.codeIndexCache->Find(codeIndex)) {
        return *cached;
    }
    CScript* found =
        FirstScript([codeIndex](const CScript* script) { return script->code != nullptr && script->code->index == codeIndex; });
    g_Scripts.codeIndexCache->Insert(codeIndex, found);
    return found;
}

CScript* Script_FindByFunction(const void* function)
{
    if (function == nullptr) {
        return nullptr;
    }
    if (g_Scripts.functionCache == nullptr) {
        g_Scripts.functionCache = new ScriptFunctionCache(kScriptCacheCapacity);
    }
    if (CScript** cached = g_Scripts.functionCache->Find(function)) {
        return *cached;
    }
    CScript* found = FirstScript([function](const CScript* script) {
        return script->nativeEntry != nullptr && script->nativeEntry->function == function;
    });
    g_Scripts.functionCache->Insert(function, found);
    return found;
}

// Not cached, so each call scans the table. Null is turned away first because a script without a
// block would match it.
CScript* Script_FindByCode(const CCode* code)
{
    if (code == nullptr) {
        return nullptr;
    }
    return FirstScript([code](const CScript* script) { return script->code == code; });
}

const char* Script_GetName(int32_t idOrIndex)
{
    const CScript* script = Script_Get(IndexOf(idOrIndex));
    if (script == nullptr || script->name == nullptr) {
        return "<undefined>";
    }
    const size_t prefixLength = std::strlen(SCRIPT_COMPILED_NAME_PREFIX);
    if (std::strncmp(script->name, SCRIPT_COMPILED_NAME_PREFIX, prefixLength) == 0) {
        // Points into the script's own name, past the prefix; nothing is allocated or copied.
        return script->name + prefixLength;
    }
    return script->name;
}

// Accepts a name with or without the compiled prefix. The search runs from the last slot down, so
// of two scripts with the same name the higher slot wins. Gives a script id, not an index, or -1.
int32_t Script_FindId(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    char compiled[kFindIdNameBytes];
    std::snprintf(compiled, sizeof(compiled), "%s%s", SCRIPT_COMPILED_NAME_PREFIX, name);
    for (int32_t i = Script_NameCount() - 1; i >= 0; --i) {
        // Empty slots carry a placeholder name but name no script.
        const char* slotName = Script_GetSlotName(i);
        if (Script_Get(i) != nullptr && (std::strcmp(slotName, compiled) == 0 || std::strcmp(slotName, name) == 0)) {
            return Function_ScriptIdFromIndex(i);
        }
    }
    return -1;
}

// Appends without clearing the vector, and includes empty slots, so a listed id does not prove
// that Script_Exists is true for it.
void Script_GetIds(std::vector<int32_t>& ids)
{
    for (int32_t i = 0; i < Script_Count(); ++i) {
        ids.push_back(Function_ScriptIdFromIndex(i));
    }
}

// Keeps the pointer without copying, so the ids must stay in memory until Script_Init or
// Script_Free drops them. A count of 0 or below stores null and 0; null ids give a count of 0
// whatever was passed.
void Script_SetGlobalScripts(const uint32_t* codeIds, int32_t count)
{
    g_Scripts.globalIds = count > 0 ? codeIds : nullptr;
    g_Scripts.globalCount = count > 0 && codeIds != nullptr ? count : 0;
}

int32_t Script_GetGlobalScriptCount()
{
    return g_Scripts.globalCount;
}

// Narrower than Script_Free: the slot names and the global scripts stay.
void Script_ClearCode()
{
    DeleteScripts();
    Script_ClearCaches();
}
