// Sequence properties from byte code: a loop writing an evaluated node's posx and reading a colour key's colour[1], against the same loop over plain structs' members.
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Object/CObject.h"
#include "Files/Sequence/CColorTrackKey.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Harness/Assembler.h"
#include "Harness/TestRoom.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Passes of the byte-code loop per benchmark iteration.
constexpr int32_t kPasses = 100000;
// The loop's locals: the counter and the value read.
constexpr int32_t kCounterLocal = 100001;
constexpr int32_t kValueLocal = 100002;
// The colour component read (red), and the red the key and the anchor hold.
constexpr int32_t kComponent = 1;
constexpr uint32_t kKeyColour = 0xFF0000FFu;

int32_t Id(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

// for (i = 0; i < kPasses; ++i) { node.posx = i; v = key.colour[1]; } with node and key variables of self.
std::string LoopProgram()
{
    const std::string i = "local " + std::to_string(kCounterLocal);
    const std::string v = "local " + std::to_string(kValueLocal);
    const std::string node = "self " + std::to_string(Id("bench_node"));
    const std::string key = "self " + std::to_string(Id("bench_key"));
    return "push.i.i 0\nconv.i.v\npop.v.v " + i + "\n"
           "loop:\n"
           "push.l.v " + i + "\npush.i " + std::to_string(kPasses) + "\nset.i.v lt\nbf end\n"
           // node.posx = i
           "push.l.v " + i + "\npush.v " + node + "\npop.v.v target " + std::to_string(Id("posx")) + "\n"
           // v = key.colour[1]
           "push.v " + key + "\npush.i.i -9\npush.i.i " + std::to_string(kComponent) + "\npush.v stack " +
           std::to_string(Id("colour")) + " index\npop.v.v " + v + "\n"
           "push.l.v " + i + "\npush.i.i 1\nadd.i.v\npop.v.v " + i + "\n"
           "b loop\n"
           "end:\n"
           "push.l.v " + v + "\nret.v\n";
}

// The objects the loop reaches through self, one instance to run it and the code.
class PropertyLoop {
public:
    PropertyLoop(benchmark::State& state, KVObjectBase* node, KVObjectBase* key) : m_node(node), m_key(key)
    {
        BenchScript_EnsureVariableStore();
        m_testRoom.Open();
        Object_AddDefinition(new CObject(0));
        Object_LinkAll();
        m_self = new CInstance(0, 0, INSTANCE_ID_BASE, 0, true);
        m_testRoom.Own(m_self);
        GC_AddRoot(node);
        GC_AddRoot(key);
        Instance_AsObject(m_self)->AddObjectById(Id("bench_node"), node);
        Instance_AsObject(m_self)->AddObjectById(Id("bench_key"), key);
        Assembler assembler;
        if (!assembler.Assemble(LoopProgram())) {
            state.SkipWithError(assembler.Error().c_str());
            return;
        }
        m_code = assembler.MakeCode("bench_sequence_properties", 2, 0);
    }
    ~PropertyLoop()
    {
        delete m_code;
        m_testRoom.Close();
        GC_RemoveRoot(m_node);
        GC_RemoveRoot(m_key);
    }
    PropertyLoop(const PropertyLoop&) = delete;
    PropertyLoop& operator=(const PropertyLoop&) = delete;

    // One run of the loop; the value it read last, -1 when it failed.
    double Run()
    {
        RValue result = RValue_MakeUndefined();
        const bool ran = Code_Execute(m_self, m_self, m_code, &result, 0);
        const double value = ran && result.Kind() == KIND_NUMBER ? result.real : -1.0;
        RValue_Free(&result);
        return value;
    }
    bool Ready() const { return m_code != nullptr; }

private:
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
    KVObjectBase* m_node;
    KVObjectBase* m_key;
    CInstance* m_self = nullptr;
    CCode* m_code = nullptr;
};

void RunLoop(benchmark::State& state, KVObjectBase* node, KVObjectBase* key, double expected, double posx(KVObjectBase*))
{
    PropertyLoop loop(state, node, key);
    if (!loop.Ready()) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(loop.Run());
    }
    if (loop.Run() != expected || posx(node) != kPasses - 1) {
        state.SkipWithError("the loop did not read the colour or write posx");
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}

void BM_SequenceNodeKeyProperties(benchmark::State& state)
{
    // The names first: the classes' prototypes key their properties by the ids of the names as they are.
    BenchScript_EnsureVariableStore();
    auto* node = new TrackEvalNode();
    auto* key = new CColorTrackKey();
    key->colour = kKeyColour;
    RunLoop(state, node, key, 1.0,
            [](KVObjectBase* n) { return static_cast<double>(static_cast<TrackEvalNode*>(n)->posx); });
}
BENCHMARK(BM_SequenceNodeKeyProperties)->Unit(benchmark::kMillisecond);

// The anchor: the same byte code over a struct with a posx member and one with a colour array.
void BM_SequenceNodeKeyProperties_Anchor(benchmark::State& state)
{
    BenchScript_EnsureVariableStore();
    RValue nodeValue = RValue_MakeUndefined();
    RValue keyValue = RValue_MakeUndefined();
    KVObjectBase* node = RValue_SetNewStruct(&nodeValue);
    KVObjectBase* key = RValue_SetNewStruct(&keyValue);
    node->AddRealById(Id("posx"), 0.0);
    const double components[4] = {1.0, 1.0, 0.0, 0.0};
    RValue colour = RValue_MakeUndefined();
    Script_ReturnRealArray(colour, components, 4);
    key->AddValueById(Id("colour"), &colour);
    RValue_Free(&colour);
    RunLoop(state, node, key, 1.0, [](KVObjectBase* n) { return RValue_ToReal(n->FindVar(Id("posx"))); });
    RValue_Free(&nodeValue);
    RValue_Free(&keyValue);
}
BENCHMARK(BM_SequenceNodeKeyProperties_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
