// Benchmarks of the collector: a million short-lived structs beside ten thousand long-lived ones, and a game's shape (a hundred thousand structs living across 600 frames while ten thousand die each frame), collected in per-frame steps; LongestSlice_us is the longest main-thread pause.
//
// Every slice is timed twice: on the wall clock (what a frame sees, including time the machine gave
// to other threads) and on the thread's processor clock (the collector's own work). Max<Phase>_us is
// the longest time one phase took in one slice, on the wall clock.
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
#include "Files/Code/GC/GCSliceTrace.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Support/Support_Time.h"
#include "BenchThreadClock.h"

namespace {

constexpr int kShortLived = 1000000;
constexpr int kLongLived = 10000;
// The longest main-thread slice the collector aims at (a sixteenth of a 60 Hz frame).
constexpr int64_t kTargetSliceMicroseconds = 1000;
// The game's shape: structs alive at any time, those replaced each frame, and the frames.
constexpr int kLiveStructs = 100000;
constexpr int kDyingPerFrame = 10000;
constexpr int kFrames = 600;
// The live structs are checked this often (outside the timing): a struct freed while held is found
// before its slot and shell are taken again.
constexpr int kFramesPerCheck = 60;

// Counter names of the phases' longest times, in GCSlicePhase order.
constexpr const char* kPhaseCounters[GC_PHASE_COUNT] = {
    "MaxTakeBack_us", "MaxRelease_us", "MaxShrinkSets_us", "MaxPassStart_us", "MaxRoots_us",
    "MaxMark_us",     "MaxWorkerWait_us", "MaxSweep_us", "MaxHandOff_us", "MaxFinish_us",
};

// The slices of a benchmark: counts, totals and longest on both clocks, and each phase's longest
// (the collector keeps its phase trace while the stats exist).
class SliceStats {
public:
    SliceStats() { GC_SetSliceTraceOn(true); }
    ~SliceStats() { GC_SetSliceTraceOn(false); }
    SliceStats(const SliceStats&) = delete;
    SliceStats& operator=(const SliceStats&) = delete;

    // One collector step, timed.
    void TimedStep()
    {
        const double cpuStart = BenchThreadClock_CpuMicroseconds();
        const int64_t wallStart = Time_GetMicroseconds();
        GC_Collect(GC_ADAPTIVE_GENERATION);
        const auto wall = static_cast<double>(Time_GetMicroseconds() - wallStart);
        const double cpu = BenchThreadClock_CpuMicroseconds() - cpuStart;
        Add(wall, cpu, GC_GetLastSliceTrace());
    }

    double WallTotal() const { return m_wallTotal; }
    int64_t Slices() const { return m_slices; }

    // perPass divides the totals and counts (the number of passes), 1 for totals.
    void Report(benchmark::State& state, double perPass) const
    {
        const double slices = m_slices > 0 ? static_cast<double>(m_slices) : 1.0;
        state.counters["LongestSlice_us"] = benchmark::Counter(m_longestWall);
        state.counters["LongestSliceCpu_us"] = benchmark::Counter(m_longestCpu);
        state.counters["SlicesOver1ms"] = benchmark::Counter(static_cast<double>(m_overWall) / perPass);
        state.counters["SlicesOver1msCpu"] = benchmark::Counter(static_cast<double>(m_overCpu) / perPass);
        state.counters["MeanSlice_us"] = benchmark::Counter(m_wallTotal / slices);
        state.counters["MeanSliceCpu_us"] = benchmark::Counter(m_cpuTotal / slices);
        for (int32_t phase = 0; phase < GC_PHASE_COUNT; ++phase) {
            state.counters[kPhaseCounters[phase]] = benchmark::Counter(static_cast<double>(m_phaseLongest[phase]));
        }
        state.SetLabel(BenchThreadClock_SourceName());
    }

private:
    void Add(double wall, double cpu, const GCSliceTrace& trace)
    {
        ++m_slices;
        m_wallTotal += wall;
        m_cpuTotal += cpu;
        m_longestWall = std::max(m_longestWall, wall);
        m_longestCpu = std::max(m_longestCpu, cpu);
        m_overWall += wall > static_cast<double>(kTargetSliceMicroseconds) ? 1 : 0;
        m_overCpu += cpu > static_cast<double>(kTargetSliceMicroseconds) ? 1 : 0;
        for (int32_t phase = 0; phase < GC_PHASE_COUNT; ++phase) {
            m_phaseLongest[phase] = std::max(m_phaseLongest[phase], trace.microseconds[phase]);
        }
    }

    int64_t m_slices = 0;
    double m_wallTotal = 0.0;
    double m_cpuTotal = 0.0;
    double m_longestWall = 0.0;
    double m_longestCpu = 0.0;
    int64_t m_overWall = 0;
    int64_t m_overCpu = 0;
    int64_t m_phaseLongest[GC_PHASE_COUNT] = {};
};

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

    SliceStats stats;
    int64_t wallTotal = 0;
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
            stats.TimedStep();
            passSeen = passSeen || GC_GetState().passComplete;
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
    const double iterations = static_cast<double>(state.iterations());
    stats.Report(state, iterations);
    state.counters["MainThread_us"] = benchmark::Counter(stats.WallTotal() / iterations);
    state.counters["Total_us"] = benchmark::Counter(static_cast<double>(wallTotal) / iterations);
    state.counters["Slices"] = benchmark::Counter(static_cast<double>(stats.Slices()) / iterations);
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

// Whether every live struct still carries the frame that made it (its shell was not handed to
// another struct).
bool FramesIntact(const RValue* list, const std::vector<int32_t>& madeIn)
{
    const int32_t frameId = Code_Variable_FindOrAdd(nullptr, "frame");
    for (size_t i = 0; i < madeIn.size(); ++i) {
        const RValue* value = list->arr->elements[i].obj->FindVar(frameId);
        if (value == nullptr || value->Kind() != KIND_NUMBER || value->real != madeIn[i]) {
            return false;
        }
    }
    return true;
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

    SliceStats stats;
    bool intact = true;
    int32_t next = 0;
    std::vector<int32_t> madeIn(kLiveStructs, 0);
    for (auto _ : state) {
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            state.PauseTiming();
            if (frame % kFramesPerCheck == 0) {
                intact = intact && StructsIntact(list, kLiveStructs) && FramesIntact(list, madeIn);
            }
            for (int32_t k = 0; k < kDyingPerFrame; ++k) {
                PutLive(list, next, frame);
                madeIn[static_cast<size_t>(next)] = frame;
                next = (next + 1) % kLiveStructs;
            }
            state.ResumeTiming();
            stats.TimedStep();
        }
        intact = intact && StructsIntact(list, kLiveStructs) && FramesIntact(list, madeIn);
    }
    if (!intact) {
        state.SkipWithError("a live struct was lost");
    }
    stats.Report(state, 1.0);
    GC_RemoveRootSource(&MarkLiveHolder, nullptr);
    g_LiveHolder = nullptr;
    BenchScript_CollectGarbage();
    GC_StopThread();
    GC_GetState().threadedRequested = wasRequested;
}

BENCHMARK(BM_GC_LiveAndDyingStructs)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
