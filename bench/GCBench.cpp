// Benchmarks of the collector: a million short-lived structs beside ten thousand long-lived ones, and a game's shape (a hundred thousand structs living across 600 frames while ten thousand die each frame), collected in per-frame steps; LongestSlice_us is the longest main-thread pause.
#include <benchmark/benchmark.h>

#include "BenchScript.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Support/Support_Time.h"

namespace {

constexpr int kShortLived = 1000000;
constexpr int kLongLived = 10000;
// The longest main-thread slice the collector aims at (a sixteenth of a 60 Hz frame).
constexpr int64_t kTargetSliceMicroseconds = 1000;
// The game's shape: structs alive at any time, those replaced each frame, and the frames.
constexpr int kLiveStructs = 100000;
constexpr int kDyingPerFrame = 10000;
constexpr int kFrames = 600;

KVObjectBase* g_LongLivedHolder = nullptr;

void MarkHolder(void*)
{
    GC_MarkRoot(g_LongLivedHolder);
}

// The long-lived structs, held by a root source until Release.
void Prepare()
{
    Time_Init();
    g_LongLivedHolder = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue* list = g_LongLivedHolder->GetOrCreateVarByName("list");
    RValue_SetNewArray(list, g_LongLivedHolder);
    for (int i = 0; i < kLongLived; ++i) {
        KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        object->AddReal("x", i);
        object->AddReal("y", -i);
        RValue element = RValue_MakeUndefined();
        RValue_SetObject(&element, object);
        RValue_SetIndexed(list, &element, g_LongLivedHolder, i);
    }
    GC_AddRootSource(&MarkHolder, nullptr);
}

// Whether each of the first count slots of a list still holds its struct, registered and unchanged
// ("x" is its slot): nothing the collector freed.
bool StructsIntact(const RValue* list, int32_t count)
{
    const int32_t x = Code_Variable_FindOrAdd(nullptr, "x");
    for (int32_t i = 0; i < count; ++i) {
        const RValue& element = list->arr->elements[i];
        if (element.Kind() != KIND_OBJECT || element.obj == nullptr) {
            return false;
        }
        // A freed struct leaves the registry (its shell waits on a free list).
        const int32_t slot = element.obj->registrySlot;
        if (slot < 0 || slot >= g_GCRegistry.capacity || g_GCRegistry.objects[slot] != element.obj) {
            return false;
        }
        const RValue* value = element.obj->FindVar(x);
        if (value == nullptr || value->Kind() != KIND_NUMBER || value->real != i) {
            return false;
        }
    }
    return true;
}

// Lets the collector take the long-lived structs with the next garbage.
void Release()
{
    GC_RemoveRootSource(&MarkHolder, nullptr);
    g_LongLivedHolder = nullptr;
}

// Structs as a game makes them each frame: a few numbers and a shared string, dropped at once.
void MakeShortLived(const RValue* text)
{
    for (int i = 0; i < kShortLived; ++i) {
        KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        object->AddReal("x", i);
        object->AddReal("y", i * 0.5);
        object->AddValue("name", text);
    }
}

// Argument: 1 frees on the collector thread, 0 on the main thread only.
void BM_GC_ShortLivedStructs(benchmark::State& state)
{
    Prepare();
    const bool wasRequested = GC_GetState().threadedRequested;
    bool threaded = state.range(0) != 0;
    GC_GetState().threadedRequested = threaded;
    if (threaded) {
        GC_StartThread();
    }
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "short-lived");
    GC_CollectAll();  // the long-lived structs settle in an older generation

    int64_t longestSlice = 0;
    int64_t mainThreadTotal = 0;
    int64_t wallTotal = 0;
    int64_t slices = 0;
    int64_t slicesOverTarget = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeShortLived(&text);
        state.ResumeTiming();
        int64_t start = Time_GetMicroseconds();
        // One collector step per frame, as the frame loop makes them, until the pass is over, the
        // worker has emptied its batch and the main thread has taken back and released everything
        // (all of that happens inside the steps: their longest is the longest pause a frame sees).
        bool passSeen = false;
        do {
            int64_t sliceStart = Time_GetMicroseconds();
            GC_Collect(GC_ADAPTIVE_GENERATION);
            int64_t slice = Time_GetMicroseconds() - sliceStart;
            passSeen = passSeen || GC_GetState().passComplete;
            longestSlice = std::max(longestSlice, slice);
            mainThreadTotal += slice;
            ++slices;
            slicesOverTarget += slice > kTargetSliceMicroseconds ? 1 : 0;
            if (passSeen) {
                GC_WaitForThread();  // the frames go by while the worker empties the batch
            }
        } while (!passSeen || !GC_IsThreadIdle() || GCThread_QueuedCount() > 0 || GCRelease_Pending());
        wallTotal += Time_GetMicroseconds() - start;
        if (!StructsIntact(g_LongLivedHolder->FindVarByName("list"), kLongLived)) {
            state.SkipWithError("a long-lived struct was lost");
            break;
        }
    }
    double iterations = static_cast<double>(state.iterations());
    state.counters["LongestSlice_us"] = benchmark::Counter(static_cast<double>(longestSlice));
    state.counters["MainThread_us"] = benchmark::Counter(static_cast<double>(mainThreadTotal) / iterations);
    state.counters["Total_us"] = benchmark::Counter(static_cast<double>(wallTotal) / iterations);
    state.counters["Slices"] = benchmark::Counter(static_cast<double>(slices) / iterations);
    state.counters["SlicesOver1ms"] = benchmark::Counter(static_cast<double>(slicesOverTarget) / iterations);
    RValue_Free(&text);
    GC_StopThread();
    GC_GetState().threadedRequested = wasRequested;
    Release();
    BenchScript_CollectGarbage();
}

BENCHMARK(BM_GC_ShortLivedStructs)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

// The live structs of the game's shape: slot i of the holder's list holds a struct whose "x" is i
// and whose "frame" is the frame that made it.
KVObjectBase* g_LiveHolder = nullptr;

void MarkLiveHolder(void*)
{
    GC_MarkRoot(g_LiveHolder);
}

void PutLive(RValue* list, int32_t i, int32_t frame)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->AddReal("x", i);
    object->AddReal("frame", frame);
    RValue element = RValue_MakeUndefined();
    RValue_SetObject(&element, object);
    RValue_SetIndexed(list, &element, g_LiveHolder, i);
}

// Argument: 1 frees on the collector thread, 0 on the main thread only. Each frame replaces the
// structs of the next ten thousand slots (the old ones die) and runs one collector step.
void BM_GC_LiveAndDyingStructs(benchmark::State& state)
{
    Time_Init();
    const bool wasRequested = GC_GetState().threadedRequested;
    const bool threaded = state.range(0) != 0;
    GC_GetState().threadedRequested = threaded;
    if (threaded) {
        GC_StartThread();
    }
    g_LiveHolder = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    GC_AddRootSource(&MarkLiveHolder, nullptr);
    RValue* list = g_LiveHolder->GetOrCreateVarByName("list");
    RValue_SetNewArray(list, g_LiveHolder);
    for (int32_t i = 0; i < kLiveStructs; ++i) {
        PutLive(list, i, 0);
    }
    GC_CollectAll();

    int64_t longestSlice = 0;
    int64_t slicesOverTarget = 0;
    int64_t mainThreadTotal = 0;
    bool intact = true;
    int32_t next = 0;
    for (auto _ : state) {
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            state.PauseTiming();
            for (int32_t k = 0; k < kDyingPerFrame; ++k) {
                PutLive(list, next, frame);
                next = (next + 1) % kLiveStructs;
            }
            state.ResumeTiming();
            const int64_t sliceStart = Time_GetMicroseconds();
            GC_Collect(GC_ADAPTIVE_GENERATION);
            const int64_t slice = Time_GetMicroseconds() - sliceStart;
            longestSlice = std::max(longestSlice, slice);
            slicesOverTarget += slice > kTargetSliceMicroseconds ? 1 : 0;
            mainThreadTotal += slice;
        }
        intact = intact && StructsIntact(list, kLiveStructs);
    }
    if (!intact) {
        state.SkipWithError("a live struct was lost");
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["LongestSlice_us"] = benchmark::Counter(static_cast<double>(longestSlice));
    state.counters["SlicesOver1ms"] = benchmark::Counter(static_cast<double>(slicesOverTarget));
    state.counters["MeanSlice_us"] = benchmark::Counter(static_cast<double>(mainThreadTotal) / frames);
    GC_RemoveRootSource(&MarkLiveHolder, nullptr);
    g_LiveHolder = nullptr;
    BenchScript_CollectGarbage();
    GC_StopThread();
    GC_GetState().threadedRequested = wasRequested;
}

BENCHMARK(BM_GC_LiveAndDyingStructs)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
