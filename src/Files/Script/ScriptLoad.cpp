// CScript's record and code binding, and Script_Prepare.
#include "Files/Script/ScriptLoad.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptState.h"
#include "Files/Script/ScriptTable.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace {

// Gives each loaded script something to run and then runs the global scripts. Load fills a
// script's record, CreateCode binds it to a code block it owns or to an entry of the native table,
// and Script_Prepare binds the whole table before it runs global code, since that code may call
// scripts. DropCode undoes a binding for both reloading and destruction. The hooks kept here have
// to be installed before Script_Prepare to take part in it.
ScriptPrepareHooks g_PrepareHooks;

bool GameHasCode()
{
    return Code_GetGameMode() != CodeGameMode::None;
}

}  // namespace

CScript::~CScript()
{
    DropCode();
}

void CScript::DropCode()
{
    VM_InvalidateCallBindings();
    // A block with ownsCode false is only forgotten here, as its owner deletes it. The pointers
    // are cleared afterwards so that a second DropCode, such as the destructor's after Load, finds
    // nothing to release.
    if (ownsCode) {
        delete code;
    }
    code = nullptr;
    ownsCode = false;
    nativeEntry = nullptr;
    MEMORY_FREE(sourceText);
    sourceText = nullptr;
}

void CScript::Load(const char* recordName, uint32_t codeIndexField, const char* sourceField)
{
    name = recordName;
    DropCode();
    if (GameHasCode()) {
        codeIndex = codeIndexField;
    } else if (sourceField != nullptr) {
        sourceText = String_Duplicate(sourceField);
    }
}

bool CScript::CreateCode()
{
    // Only the native look-up uses the masked index; a byte-code block is made with the full
    // codeIndex.
    const uint32_t index = codeIndex & SCRIPT_CODE_INDEX_MASK;
    if (Code_GetGameMode() == CodeGameMode::Native) {
        // An index past the compiled game's table would be read beyond it: the script cannot bind.
        nativeEntry = Code_GetNativeEntry(index);
        return nativeEntry != nullptr;
    }
    if (Code_GetGameMode() != CodeGameMode::ByteCode) {
        return false;
    }
    if (ownsCode) {
        delete code;
    }
    code = new CCode(codeIndex, 0);
    ownsCode = true;
    VM_InvalidateCallBindings();
    return true;
}

bool Script_Prepare()
{
    Struct_GetFunctionPrototype();
    for (int32_t i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_Get(i);
        if (script != nullptr && !script->CreateCode()) {
            const std::string pending = Script_LastErrorText();
            VM_Error("COMPILATION ERROR in Script: %s\n%s", script->name != nullptr ? script->name : "", pending.c_str());
            return false;
        }
    }
    Script_ClearCaches();
    if (g_PrepareHooks.waitForDebugger != nullptr) {
        g_PrepareHooks.waitForDebugger();
    }
    ScriptState& state = Script_State();
    CInstance* global = Object_AsInstance(g_pGlobalObject);
    for (int32_t k = 0; k < state.globalCount; ++k) {
        CCode* code = new CCode(state.globalIds[k], 0);
        // The block joins globalCode before it runs, so the state holds it even if gameEnding then
        // stops the loop. Global scripts after that point get no block.
        state.globalCode.push_back(code);
        ScopedRValue result;
        Code_ExecuteOrError(global, global, code, &result.value, 0);
        if (g_PrepareHooks.gameEnding != nullptr && g_PrepareHooks.gameEnding()) {
            break;
        }
    }
    return true;
}

void Script_SetPrepareHooks(const ScriptPrepareHooks& hooks)
{
    g_PrepareHooks = hooks;
}
