// Benchmark of the audio effect structs: 1,000 low-pass structs made, slotted into a bus and cleared, then collected with their library effects released, against 1,000 plain four-member structs made and collected.
#include "BenchAudio.h"
#include "BenchScript.h"

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"
#include "Files/Sound/AudioLibraryReleases.h"
#include "Files/Sound/Audio_Interface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

namespace {

constexpr int kStructs = 1000;

// The library on the silent device, with one bus the benchmark keeps rooted while it runs.
class RunningAudio {
public:
    RunningAudio()
    {
        BenchScript_EnsureVariableStore();
        library.emplace();
        bus = Audio_BusCreate();
        if (bus != nullptr) {
            GC_AddRoot(bus);
        }
    }
    ~RunningAudio()
    {
        if (bus != nullptr) {
            GC_RemoveRoot(bus);
        }
        // Collected after the end: a freed bus says nothing then.
        library.reset();
        GC_CollectAll();
    }

    std::optional<BenchAudioScope> library;
    AudioBusStruct* bus = nullptr;
};

void BM_AudioEffectStructs(benchmark::State& state)
{
    BenchScriptScope scope;
    RunningAudio audio;
    if (audio.bus == nullptr) {
        state.SkipWithError("no audio bus");
        return;
    }
    const int32_t handle = audio.bus->GetHandle();
    for (auto _ : state) {
        for (int i = 0; i < kStructs; ++i) {
            AudioEffectStruct* effect = AudioEffectStruct_Create(AUDIO_EFFECT_LPF2, nullptr);
            AudioBusStruct* bus = AudioBus_FindByHandle(handle);
            const uint32_t slot = uint32_t(i % AudioBusStruct::kEffectSlots);
            bus->SetEffect(slot, effect);
            bus->SetEffect(slot, nullptr);
        }
        GC_CollectAll();
        Audio_Tick();
    }
    if (AudioLibraryReleases_PendingCount() != 0) {
        state.SkipWithError("library releases left after the tick");
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}
BENCHMARK(BM_AudioEffectStructs)->Unit(benchmark::kMillisecond);

// The anchor: the same number of plain structs with four numeric members, made and collected.
void BM_AudioEffectStructs_Anchor(benchmark::State& state)
{
    BenchScriptScope scope;
    BenchScript_EnsureVariableStore();
    for (auto _ : state) {
        for (int i = 0; i < kStructs; ++i) {
            KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
            object->AddReal("bypass", 0.0);
            object->AddReal("cutoff", 500.0);
            object->AddReal("q", 1.5);
            object->AddReal("type", 4.0);
        }
        GC_CollectAll();
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}
BENCHMARK(BM_AudioEffectStructs_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
