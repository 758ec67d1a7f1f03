// The benchmarks' script-core reset and built-in look-up.
#include "BenchScript.h"

#include <string>

#include "Files/Code/CCode.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Script/ScriptCode.h"

void BenchScript_Reset()
{
    Script_ClearCode();
    Method_ClearCache();
    Function_FreeAll();
    Code_SetNativeTable(nullptr, 0);
    Code_SetGameMode(CodeGameMode::None);
}

void BenchScript_EnsureArgumentVariables()
{
    // The script arguments the interpreter reads by name.
    constexpr int kNamedArguments = 16;
    static const bool registered = [] {
        Variable_BuiltIn_Add("argument_relative", nullptr, nullptr);
        Variable_BuiltIn_Add("argument", nullptr, nullptr);
        static std::string names[kNamedArguments];
        for (int k = 0; k < kNamedArguments; ++k) {
            names[k] = "argument" + std::to_string(k);
            Variable_BuiltIn_Add(names[k].c_str(), nullptr, nullptr);
        }
        Variable_BuiltIn_Add("argument_count", nullptr, nullptr);
        return true;
    }();
    (void)registered;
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
