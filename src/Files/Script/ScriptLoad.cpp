// The SCPT loader, CScript's record and code binding, and Script_Prepare.
#include "Files/Script/ScriptLoad.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Object/InstanceCast.h"
#include "Files/Code/Object/StructPrototypes.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/VM/VMError.h"
#include "Files/Runner/GameData.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptState.h"
#include "Files/Script/ScriptTable.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace {

// Bytes of a script record: name reference and code index (or source reference).
constexpr uint32_t kScriptRecordBytes = 8;
// Bytes of the slot count and of each slot's record offset.
constexpr uint64_t kSlotFieldBytes = 4;

ScriptPrepareHooks g_PrepareHooks;

uint32_t ReadU32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

bool GameHasCode()
{
    return Code_GetGameMode() != CodeGameMode::None;
}

bool LoadFailure(int32_t slot, uint32_t offset)
{
    ErrorConsole->Output("SCPT: the record of script %d (at %u) does not lie inside the game data\n", slot, offset);
    return false;
}

// Reads slot i's record into a new script; null with *ok false when the record is damaged.
CScript* ReadScript(int32_t slot, uint32_t offset, bool* ok)
{
    const uint8_t* record = GameData_At(offset, kScriptRecordBytes);
    const char* name = nullptr;
    if (record == nullptr || !GameData_ReadName(ReadU32(record), &name)) {
        *ok = LoadFailure(slot, offset);
        return nullptr;
    }
    const uint32_t second = ReadU32(record + 4);
    const char* source = nullptr;
    if (!GameHasCode() && !GameData_ReadName(second, &source)) {
        *ok = LoadFailure(slot, offset);
        return nullptr;
    }
    auto* script = new CScript(name);
    script->Load(name, second, source);
    return script;
}

}  // namespace

CScript::~CScript()
{
    DropCode();
}

void CScript::DropCode()
{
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
    return true;
}

bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    if (payload == nullptr || length < kSlotFieldBytes) {
        return LoadFailure(0, 0);
    }
    const uint32_t count = ReadU32(payload);
    if (kSlotFieldBytes * (static_cast<uint64_t>(count) + 1) > length) {
        ErrorConsole->Output("SCPT: %u script slots do not fit in a chunk of %u bytes\n", count, length);
        return false;
    }
    Script_ResizeTable(static_cast<int32_t>(count));
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        const int32_t slot = static_cast<int32_t>(i);
        const uint32_t offset = ReadU32(payload + kSlotFieldBytes * (i + 1));
        CScript* script = offset != 0 ? ReadScript(slot, offset, &ok) : nullptr;
        Script_SetScript(slot, script);
        if (Script_NameCount() != slot) {
            VM_Error("Script_Main_names mismatch");
        }
        Script_AddName(script != nullptr ? script->name : nullptr);
    }
    return ok;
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
