// Benchmarks of native extension calls: external_call of a 4-real function and a byte-code call of a bound package function against point_distance (four reals) through the registry, and the binding of 500 functions of one library.
#include "BenchScript.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Builtins/MiscFamily.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionBinding.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Harness/Assembler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The benchmarks' native library, built beside the benchmark program (found by the system's search).
constexpr const char* kLibrary = "bench_native.dll";
// Calls per iteration: enough that the calls, not the loop, dominate.
constexpr int kCalls = 100'000;
// Functions of one library bound at once, as a large package declares them.
constexpr int kBoundFunctions = 500;
// The result every call of the 4-real function gives for (1, 2, 3, 4): each argument weighted by 100
// to the power of its position.
constexpr double kWeighed = 1 + 2 * 100 + 3 * 10000 + 4 * 1000000;
constexpr int kLoopLocal = 100001;

// A package of one library file whose functions all bind to its 4-real function: ids 0 .. count - 1.
CExtensionPackage Package(int count)
{
    CExtensionPackage package;
    package.name = "Bench";
    CExtensionFile file;
    file.name = kLibrary;
    for (int i = 0; i < count; ++i) {
        CExtensionFunction function;
        function.name = "bench_ext_" + std::to_string(i);
        function.externalName = "real_rrrr";
        function.id = i;
        function.argumentCount = 4;
        file.functions.push_back(function);
    }
    package.files.push_back(file);
    return package;
}

class ExtensionScope {
public:
    ExtensionScope() { DLL_InstallHooks(DllHooks{}); }
    ~ExtensionScope()
    {
        Extension_ClearBindings();
        Extension_ClearPackages();
        DLL_ResetForTests();
    }
    ExtensionScope(const ExtensionScope&) = delete;
    ExtensionScope& operator=(const ExtensionScope&) = delete;
};

// for (i = 0; i < kCalls; i++) call FUNCTION(1, 2, 3, 4).
CCode* CallLoop(const std::string& function)
{
    const std::string i = std::to_string(kLoopLocal);
    std::string text = "push.i.i 0\nconv.i.v\npop.v.v local " + i + "\nloop:\npush.l.v local " + i + "\npush.i " +
                       std::to_string(kCalls) + "\nset.i.v lt\nbf done\n";
    for (int k = 4; k >= 1; --k) text += "push.i.i " + std::to_string(k) + "\nconv.i.v\n";
    text += "call.i " + function + " 4\npopz.v\npush.l.v local " + i + "\npush.i.i 1\nadd.i.v\npop.v.v local " + i +
            "\nb loop\ndone:\npush.l.v local " + i + "\nret.v";
    Assembler assembler;
    if (!assembler.Assemble(text)) {
        std::fprintf(stderr, "extension bench: %s\n", assembler.Error().c_str());
        return nullptr;
    }
    return assembler.MakeCode("extension_call_loop", 1, 0);
}

void RunLoop(benchmark::State& state, const std::string& function)
{
    BenchScript_EnsureVariableStore();
    // Rooted for the run: a struct kept in a static would be freed by any other benchmark's collection.
    const BenchSelfScope self;
    CCode* code = CallLoop(function);
    if (code == nullptr) {
        state.SkipWithError("the loop does not assemble");
        return;
    }
    for (auto _ : state) {
        RValue result = RValue_MakeUndefined();
        VM_Execute(code, self.Self(), self.Self(), &result, nullptr, 0, nullptr);
        if (result.real != kCalls) {
            state.SkipWithError("the loop did not run through");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ExternalCall4Reals(benchmark::State& state)
{
    BenchScriptScope scope;
    ExtensionScope extensions;
    Function_Misc_Register();
    const FunctionRecord* call = BenchScript_Builtin(state, "external_call");
    const int32_t flags[4] = {};
    const int32_t index = DLL_Define(kLibrary, "real_rrrr", DLL_CALL_PLAIN, 4, flags, 0);
    if (call == nullptr || index < 0) {
        state.SkipWithError("the library's function is not defined");
        return;
    }
    RValue args[5] = {RValue_MakeReal(index), RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3),
                      RValue_MakeReal(4)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        for (int k = 0; k < kCalls; ++k) call->function(result, nullptr, nullptr, 5, args);
        if (result.real != kWeighed) {
            state.SkipWithError("wrong result");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// The anchors: a built-in of four reals, as scripts call it.
void BM_ExternalCall4Reals_Anchor(benchmark::State& state)
{
    BenchScriptScope scope;
    Math_RegisterFunctions();
    const FunctionRecord* sum = BenchScript_Builtin(state, "point_distance");
    if (sum == nullptr) return;
    RValue args[4] = {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3), RValue_MakeReal(4)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        for (int k = 0; k < kCalls; ++k) sum->function(result, nullptr, nullptr, 4, args);
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ByteCodeExtensionCall(benchmark::State& state)
{
    BenchScriptScope scope;
    ExtensionScope extensions;
    Extension_AddPackage(Package(1));
    Extension_BindNatives();
    if (Extension_GetBoundIndex(0) < 0) {
        state.SkipWithError("the package function is not bound");
        return;
    }
    RunLoop(state, "500000");
}

void BM_ByteCodeExtensionCall_Anchor(benchmark::State& state)
{
    BenchScriptScope scope;
    Math_RegisterFunctions();
    RunLoop(state, "point_distance");
}

// Binding a package of 500 functions of one library, as the pre-scan does (report only).
void BM_BindFiveHundredFunctions(benchmark::State& state)
{
    BenchScriptScope scope;
    ExtensionScope extensions;
    Extension_AddPackage(Package(kBoundFunctions));
    for (auto _ : state) {
        Extension_BindNatives();
        if (Extension_GetBoundIndex(kBoundFunctions - 1) < 0) {
            state.SkipWithError("a function is not bound");
            break;
        }
        state.PauseTiming();
        DLL_ResetForTests();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoundFunctions);
}

}  // namespace

BENCHMARK(BM_ExternalCall4Reals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExternalCall4Reals_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteCodeExtensionCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteCodeExtensionCall_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindFiveHundredFunctions)->Unit(benchmark::kMillisecond);
