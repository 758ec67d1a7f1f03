// Deep cloning: variable_clone of 100,000-node trees, and of an array tree against writing it to a buffer and reading it back.
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Builtins/VariableClone.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/Script.h"
#include "Files/Code/Value/ValueSerialise.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kNodeCount = 100000;

// A binary tree of kNodeCount structs, filled breadth first, kept alive as a collector root.
KVObjectBase* Tree()
{
    static KVObjectBase* root = [] {
        // Named variables: the serialiser writes variables by name.
        const int32_t kValueId = Code_Variable_FindOrAdd(nullptr, "bench_value");
        const int32_t kLeftId = Code_Variable_FindOrAdd(nullptr, "bench_left");
        const int32_t kRightId = Code_Variable_FindOrAdd(nullptr, "bench_right");
        static std::vector<KVObjectBase*> nodes;
        for (int32_t i = 0; i < kNodeCount; ++i) {
            KVObjectBase* node = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
            node->AddRealById(kValueId, i);
            nodes.push_back(node);
            if (i > 0) {
                nodes[(i - 1) / 2]->AddObjectById(i % 2 == 1 ? kLeftId : kRightId, node);
            }
        }
        GC_AddRoot(nodes.front());
        return nodes.front();
    }();
    return root;
}

// The same shape of arrays, node = [number, left, right]: the serialiser writes arrays whole (structs
// go without their variables), so the anchor compares on this tree.
RValue* ArrayTree()
{
    static RValue root = [] {
        std::vector<RValue> nodes(kNodeCount);
        for (int32_t i = 0; i < kNodeCount; ++i) {
            nodes[i] = RValue_MakeUndefined();
            RValue_SetNewArray(&nodes[i], nullptr);
            const RValue number = RValue_MakeReal(i);
            RefArray_EnsureIndex(nodes[i].arr, &number, nullptr, 0);
        }
        for (int32_t i = kNodeCount - 1; i > 0; --i) {
            RefArray_EnsureIndex(nodes[(i - 1) / 2].arr, &nodes[i], nullptr, i % 2 == 1 ? 1 : 2);
            RValue_Free(&nodes[i]);
        }
        GC_AddRoot(RefArray_HolderObject(nodes[0].arr));
        return nodes[0];
    }();
    return &root;
}

// The copy is dropped and collected outside the timing.
void Drop(benchmark::State& state, RValue* copy)
{
    state.PauseTiming();
    RValue_Free(copy);
    GC_CollectAll();
    state.ResumeTiming();
}

void BM_VariableCloneTree(benchmark::State& state)
{
    RValue source = RValue_MakeUndefined();
    RValue_SetObject(&source, Tree());
    for (auto _ : state) {
        RValue copy = RValue_MakeUndefined();
        F_VariableClone(copy, nullptr, nullptr, 1, &source);
        benchmark::DoNotOptimize(copy.obj);
        Drop(state, &copy);
    }
    RValue_Free(&source);
}
BENCHMARK(BM_VariableCloneTree)->Unit(benchmark::kMillisecond);

void BM_VariableCloneArrayTree(benchmark::State& state)
{
    for (auto _ : state) {
        RValue copy = RValue_MakeUndefined();
        F_VariableClone(copy, nullptr, nullptr, 1, ArrayTree());
        benchmark::DoNotOptimize(copy.arr);
        Drop(state, &copy);
    }
}
BENCHMARK(BM_VariableCloneArrayTree)->Unit(benchmark::kMillisecond);

// The anchor: the array tree serialised into a buffer and read back as a new tree.
void BM_VariableCloneArrayTree_Anchor(benchmark::State& state)
{
    const RValue& source = *ArrayTree();
    Buffer_Standard buffer(0, buffer_grow, 1);
    for (auto _ : state) {
        buffer.Seek(BUFFER_SEEK_START, 0);
        RValue_Serialise(&buffer, &source);
        buffer.Seek(BUFFER_SEEK_START, 0);
        RValue copy = RValue_MakeUndefined();
        RValue_Deserialise(&buffer, &copy);
        benchmark::DoNotOptimize(copy.arr);
        Drop(state, &copy);
    }
}
BENCHMARK(BM_VariableCloneArrayTree_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
