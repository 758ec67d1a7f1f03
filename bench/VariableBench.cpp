// Built-in variable access from byte code: x read and written on 10,000 instances against the same loop on a user instance variable.
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Harness/Assembler.h"
#include "Harness/TestRoom.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kInstanceCount = 10000;
// The user instance variable of the anchor.
constexpr int32_t kUserVariableId = 100001;

// x += 1 (or the user variable) for the running instance, in byte code.
std::string IncrementProgram(int32_t id)
{
    const std::string ref = "self " + std::to_string(id);
    return "push.v " + ref + "\npush.i.i 1\nadd.i.v\npop.v.v " + ref + "\nexit.i\n";
}

// Instances in a current room and one code block, for one run.
class VariableWorld {
public:
    VariableWorld(benchmark::State& state, bool builtin)
    {
        BenchScript_EnsureVariableStore();
        m_testRoom.Open();
        Object_AddDefinition(new CObject(0));
        Object_LinkAll();
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            auto* instance = new CInstance(0, 0, INSTANCE_ID_BASE + i, 0, true);
            *Instance_AsObject(instance)->GetOrCreateVarById(kUserVariableId) = RValue_MakeReal(0);
            m_testRoom.Own(instance);
            instances.push_back(instance);
        }
        Assembler assembler;
        if (!assembler.Assemble(IncrementProgram(builtin ? Variable_BuiltIn_Find("x") : kUserVariableId))) {
            state.SkipWithError(assembler.Error().c_str());
            return;
        }
        code = assembler.MakeCode("bench_increment", 0, 0);
    }
    ~VariableWorld()
    {
        delete code;
        m_testRoom.Close();
    }
    VariableWorld(const VariableWorld&) = delete;
    VariableWorld& operator=(const VariableWorld&) = delete;

    // The loop ran when the first instance moved by the number of passes.
    bool Moved(bool builtin, int64_t passes) const
    {
        CInstance* first = instances.front();
        const double value = builtin ? first->x : Instance_AsObject(first)->GetOrCreateVarById(kUserVariableId)->real;
        return value == static_cast<double>(passes);
    }

    std::vector<CInstance*> instances;
    CCode* code = nullptr;

private:
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
};

void RunIncrements(benchmark::State& state, bool builtin)
{
    VariableWorld world(state, builtin);
    if (world.code == nullptr) {
        return;
    }
    int64_t passes = 0;
    for (auto _ : state) {
        for (CInstance* instance : world.instances) {
            Code_Execute(instance, instance, world.code, nullptr, 0);
        }
        ++passes;
    }
    if (!world.Moved(builtin, passes)) {
        state.SkipWithError("the byte code did not change the variable");
    }
    BenchScript_PerInstance(state, kInstanceCount);
}

void BM_BuiltinVariableX(benchmark::State& state)
{
    RunIncrements(state, true);
}
BENCHMARK(BM_BuiltinVariableX);

// The anchor: the same loop on a user instance variable.
void BM_BuiltinVariableX_Anchor(benchmark::State& state)
{
    RunIncrements(state, false);
}
BENCHMARK(BM_BuiltinVariableX_Anchor);

}  // namespace
