// The script table: one script per bound slot.
#include "Files/Script/ScriptCode.h"

#include "Files/Code/CCode.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptTable.h"

#include <cstring>
#include <vector>

namespace {

std::vector<CScript*>& Scripts()
{
    static std::vector<CScript*> scripts;
    return scripts;
}

const char* SlotName(int32_t index, const CCode* code)
{
    const char* name = Script_GetSlotName(index);
    if (name != nullptr && name != SCRIPT_MISSING_NAME) {
        return name;
    }
    return code != nullptr ? code->name : nullptr;
}

}  // namespace

void Script_SetCode(int32_t index, CCode* code)
{
    if (index < 0) {
        return;
    }
    std::vector<CScript*>& scripts = Scripts();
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
    script->code = code;
    if (code != nullptr) {
        script->codeIndex = static_cast<uint32_t>(code->index) | (code->flags & CODE_FLAG_CONSTRUCTOR);
    }
}

CCode* Script_GetCode(int32_t index)
{
    CScript* script = Script_Get(index);
    return script != nullptr ? script->GetCode() : nullptr;
}

CScript* Script_Get(int32_t index)
{
    const std::vector<CScript*>& scripts = Scripts();
    return index >= 0 && static_cast<size_t>(index) < scripts.size() ? scripts[static_cast<size_t>(index)] : nullptr;
}

int32_t Script_Count()
{
    return static_cast<int32_t>(Scripts().size());
}

bool Script_Exists(int32_t idOrIndex)
{
    const int32_t index = Function_IsScriptId(idOrIndex) ? Function_ScriptIndexFromId(idOrIndex) : idOrIndex;
    return Script_Get(index) != nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (CScript* script : Scripts()) {
        if (script != nullptr && script->code != nullptr && script->code->index == codeIndex) {
            return script;
        }
    }
    return nullptr;
}

CScript* Script_FindByFunction(const void* function)
{
    if (function == nullptr) {
        return nullptr;
    }
    for (CScript* script : Scripts()) {
        if (script != nullptr && script->nativeEntry != nullptr && script->nativeEntry->function == function) {
            return script;
        }
    }
    return nullptr;
}

CScript* Script_FindByCode(const CCode* code)
{
    if (code == nullptr) {
        return nullptr;
    }
    for (CScript* script : Scripts()) {
        if (script != nullptr && script->code == code) {
            return script;
        }
    }
    return nullptr;
}

const char* Script_GetName(int32_t idOrIndex)
{
    const int32_t index = Function_IsScriptId(idOrIndex) ? Function_ScriptIndexFromId(idOrIndex) : idOrIndex;
    const CScript* script = Script_Get(index);
    if (script == nullptr || script->name == nullptr) {
        return "<undefined>";
    }
    const size_t prefixLength = std::strlen(SCRIPT_COMPILED_NAME_PREFIX);
    if (std::strncmp(script->name, SCRIPT_COMPILED_NAME_PREFIX, prefixLength) == 0) {
        return script->name + prefixLength;
    }
    return script->name;
}

void Script_ClearCode()
{
    for (CScript* script : Scripts()) {
        delete script;
    }
    std::vector<CScript*>().swap(Scripts());
}
