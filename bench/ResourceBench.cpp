// Benchmarks of the resource family: script_execute of a one-line script against the direct byte-code call, and asset_get_index of a room name with every built-in registered against the room table's own look-up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchAudio.h"
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Room/Room.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/Assembler.h"

namespace {

// Calls per run of a program: enough to hide the entry into the interpreter.
constexpr int kCallsPerRun = 1000;
// Look-ups per iteration of the asset benchmarks.
constexpr int kLookups = 1000;

CCode* Assemble(const std::string& text, const char* name)
{
    Assembler assembler;
    if (!assembler.Assemble(text)) {
        std::fprintf(stderr, "%s: %s\n", name, assembler.Error().c_str());
        std::abort();
    }
    // Threaded as the loader makes the game's code.
    CCode* code = assembler.MakeCode(name, 0, 0);
    code->buffer->BuildThreadedCode();
    return code;
}

std::string Repeat(const std::string& piece)
{
    std::string text;
    for (int i = 0; i < kCallsPerRun; ++i) {
        text += piece;
    }
    return text + "exit.i\n";
}

// Runs the caller program over script 100000, a one-line script, with the resource family registered.
void RunCalls(benchmark::State& state, const std::string& callPiece)
{
    BenchScriptScope scope;
    BenchSelfScope self;
    BenchScript_EnsureVariableStore();
    Function_Resource_Register();
    CCode* script = Assemble("push.i 1\nconv.i.v\nret.v\n", "scr_one");
    Script_SetCode(0, script);
    Script_Get(0)->ownsCode = true;
    CCode* caller = Assemble(Repeat(callPiece), "caller");
    for (auto _ : state) {
        RValue result = RValue_MakeUndefined();
        VM_Execute(caller, self.Self(), self.Self(), &result, nullptr, 0, nullptr);
        RValue_Free(&result);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
    delete caller;
}

void BM_ScriptExecuteOneLine(benchmark::State& state)
{
    RunCalls(state, "push.i 100000\nconv.i.v\ncall.i script_execute 1\npopz.v\n");
}

void BM_ScriptExecuteOneLine_Anchor(benchmark::State& state)
{
    RunCalls(state, "call.i 100000 0\npopz.v\n");
}

// asset_get_index walks every kind before rooms, the built-ins among them through the name map.
void BM_AssetGetIndexRoom(benchmark::State& state)
{
    BenchScriptScope scope;
    BenchScript_EnsureVariableStore();
    // The look-up passes the sounds on its way to the rooms: the library runs, as in the program.
    BenchAudioScope audio;
    InitTDLFunctions();
    Room_Init();
    const int32_t room = Room_Add();
    const FunctionRecord* lookup = BenchScript_Builtin(state, "asset_get_index");
    if (lookup == nullptr) {
        Room_Free();
        return;
    }
    RValue name = RValue_MakeUndefined();
    RValue_SetString(&name, Room_GetName(room));
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            RValue result = RValue_MakeUndefined();
            lookup->function(result, nullptr, nullptr, 1, &name);
            benchmark::DoNotOptimize(result.i64);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
    RValue_Free(&name);
    Room_Free();
}

void BM_AssetGetIndexRoom_Anchor(benchmark::State& state)
{
    Room_Init();
    const std::string name = Room_GetName(Room_Add());
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            benchmark::DoNotOptimize(Room_FindByName(name.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
    Room_Free();
}

}  // namespace

BENCHMARK(BM_ScriptExecuteOneLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptExecuteOneLine_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssetGetIndexRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssetGetIndexRoom_Anchor)->Unit(benchmark::kMicrosecond);
