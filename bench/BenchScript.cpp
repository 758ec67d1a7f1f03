// The benchmarks' script-core reset and built-in look-up.
#include "BenchScript.h"

#include <string>

#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Script/ScriptCode.h"

void BenchScript_Reset()
{
    Script_ClearCode();
    Method_ClearCache();
    Function_FreeAll();
    Code_SetNativeTable(nullptr, 0);
    Code_SetGameMode(CodeGameMode::None);
}

namespace {

void MarkSelf(void* self)
{
    GC_MarkRoot(static_cast<KVObjectBase*>(self));
}

}  // namespace

BenchSelfScope::BenchSelfScope() : m_self(KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT))
{
    GC_AddRootSource(&MarkSelf, m_self);
}

BenchSelfScope::~BenchSelfScope()
{
    GC_RemoveRootSource(&MarkSelf, m_self);
    BenchScript_CollectGarbage();
}

void BenchScript_CollectGarbage()
{
    GC_CollectAll();
    GC_DrainObjectFreeLists();
}

void BenchScript_EnsureArgumentVariables()
{
    // The program's own table, in which the arguments sit consecutively. Looked for on every call: a
    // benchmark that runs a whole game clears the table when its game ends.
    if (Variable_BuiltIn_Find("argument_relative") < 0) {
        Variable_BuiltIn_Init();
    }
}

void BenchScript_EnsureVariableStore()
{
    static const bool installed = [] {
        Code_Variable_Init(0, 0);
        VM_Init();
        return true;
    }();
    (void)installed;
    BenchScript_EnsureArgumentVariables();
}

const FunctionRecord* BenchScript_Builtin(benchmark::State& state, const char* name)
{
    int32_t id = -1;
    const FunctionRecord* record = Function_Find(name, &id) ? Function_GetRecord(id) : nullptr;
    if (record == nullptr) {
        state.SkipWithError(("no built-in named " + std::string(name)).c_str());
    }
    return record;
}
