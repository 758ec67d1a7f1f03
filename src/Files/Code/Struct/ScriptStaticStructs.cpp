// The static-struct map of scripts and the lookup that fills it.
#include "Files/Code/Struct/ScriptStaticStructs.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Platform/CHashMap.h"

namespace {

using StaticStructMap = CHashMap<int, KVObjectBase*>;

// Made on first use and kept for the run: the structs it names are permanent roots.
StaticStructMap* g_StaticStructs = nullptr;

StaticStructMap& Map()
{
    if (g_StaticStructs == nullptr) {
        g_StaticStructs = new StaticStructMap();
    }
    return *g_StaticStructs;
}

// The code block of the chain whose code index is index, or null.
CCode* FindCodeByIndex(int32_t index)
{
    for (CCode* code = Code_GetChainHead(); code != nullptr; code = code->next) {
        if (code->index == index) {
            return code;
        }
    }
    return nullptr;
}

}  // namespace

KVObjectBase* Script_GetStaticStruct(int32_t id)
{
    if (!Function_IsScriptId(id)) {
        return nullptr;
    }
    const int32_t index = Function_ScriptIndexFromId(id);
    StaticStructMap& map = Map();
    CScript* script = Script_Get(index);
    if (script != nullptr) {
        KVObjectBase** cached = map.Find(index);
        if (cached != nullptr && *cached != nullptr && *cached == script->staticStruct) {
            return *cached;
        }
        KVObjectBase* made = Method_GetScriptStaticStruct(script);
        map.Insert(index, made);
        return made;
    }
    map.Remove(index);
    CCode* code = FindCodeByIndex(index);
    return code != nullptr ? Code_GetStaticStruct(code) : nullptr;
}

int32_t Script_StaticStructMapCount()
{
    return g_StaticStructs != nullptr ? g_StaticStructs->GetCount() : 0;
}
