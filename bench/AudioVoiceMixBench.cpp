// Benchmark of mixing voices through the device layer: 1 to 512 looping mono 16-bit sources at pitch
// 1.0 and 1.37, every second one placed in space and every second one on a bus of its own, mixed block
// after block into 48 kHz float stereo on one thread. The anchor sums the same buffers with one gain
// per channel into a float stereo block.
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/DevicePanning.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/Mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlockFrames = 1024;
constexpr double kFramesPerMillisecond = kRate / 1000.0;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr float kS16Scale = 1.0f / 32768.0f;
// Pitch is passed in hundredths.
constexpr double kPitchUnits = 100.0;

// One second of a looping 16-bit tone per voice, each at its own frequency.
struct VoiceData {
    std::vector<int16_t> Samples;
    ALbuffer Buffer;

    explicit VoiceData(int index)
    {
        for (uint32_t n = 0; n < kRate; ++n) {
            Samples.push_back(int16_t(12000 * std::sin(0.01 * (index + 1) * n)));
        }
        Buffer.Data = Samples.data();
        Buffer.Size = int32_t(Samples.size() * 2);
        Buffer.Format = AL_FORMAT_MONO16;
        Buffer.Frequency = kRate;
        Buffer.Frames = kRate;
        Buffer.LoopEnd = kRate;
    }
};

// Stands in for the emitter routed to the second bus: only its address is used.
struct FakeEmitter {
    int Unused = 0;
};

void SetCounters(benchmark::State& state, int voices)
{
    state.SetItemsProcessed(state.iterations() * int64_t(voices) * kBlockFrames);
    // Milliseconds of one voice mixed per millisecond of CPU.
    state.counters["voices_per_ms"] = benchmark::Counter(
        double(state.iterations()) * voices * kBlockFrames / kFramesPerMillisecond / kMillisecondsPerSecond,
        benchmark::Counter::kIsRate);
}

void BM_KvalVoiceMix(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const float pitch = float(double(state.range(1)) / kPitchUnits);
    KVAL_ResetStateForTest();
    BusGraph graph;
    graph.OnDeviceFormatChanged(DeviceFormat{kRate, 2});
    KVAL_State().Mixer = &graph;
    MixBus* bus = graph.FindBus(graph.CreateBus());
    FakeEmitter emitter;
    bus->GetEmitters().push_back(reinterpret_cast<AudioEmitter*>(&emitter));
    ALCdevice_struct device;
    device.Format = AL_FORMAT_STEREO_FLOAT32;
    device.Frequency = kRate;
    Device_InitPanning(&device);
    ALCcontext* context = kvalcCreateContext(&device);
    kvalcMakeContextCurrent(context);
    std::vector<std::unique_ptr<VoiceData>> data;
    std::vector<std::unique_ptr<ALsource>> sources;
    for (int i = 0; i < voices; ++i) {
        data.push_back(std::make_unique<VoiceData>(i));
        sources.push_back(std::make_unique<ALsource>());
        ALsource* source = sources.back().get();
        source->Name = uint32_t(i + 1);
        source->Buffer = &data.back()->Buffer;
        source->Looping = true;
        source->State = AL_PLAYING;
        source->Type = AL_STATIC;
        source->Position = uint32_t(1 + i * 97) % kRate;
        source->Pitch = pitch;
        source->Direct = i % 2 == 0;
        source->Location[0] = float(i % 7) - 3.0f;
        source->Location[2] = -2.0f;
        source->Bus = i % 4 < 2 ? bus : nullptr;
        context->Sources.push_back(source);
        context->ActiveSources.insert(source);
    }
    std::vector<float> out(size_t(kBlockFrames) * 2);
    for (auto _ : state) {
        Mixer_MixBlock(&device, out.data(), kBlockFrames, true);
        Mixer_AdvanceSources(&device, kBlockFrames);
        benchmark::DoNotOptimize(out.data());
    }
    SetCounters(state, voices);
    kvalcDestroyContext(context);
    KVAL_State().Mixer = nullptr;
    KVAL_ResetStateForTest();
}

// The anchor: the same buffers summed at their own rate with one gain per channel.
void BM_KvalVoiceMix_Anchor(benchmark::State& state)
{
    const int voices = int(state.range(0));
    std::vector<std::unique_ptr<VoiceData>> data;
    std::vector<uint32_t> positions;
    for (int i = 0; i < voices; ++i) {
        data.push_back(std::make_unique<VoiceData>(i));
        positions.push_back(uint32_t(1 + i * 97) % kRate);
    }
    std::vector<float> out(size_t(kBlockFrames) * 2);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < voices; ++v) {
            const int16_t* samples = data[size_t(v)]->Samples.data();
            const float left = 0.5f + 0.001f * float(v % 5), right = 0.5f - 0.001f * float(v % 3);
            uint32_t at = positions[size_t(v)];
            for (uint32_t f = 0; f < kBlockFrames; ++f) {
                const float s = float(samples[at]) * kS16Scale;
                out[2 * f] += s * left;
                out[2 * f + 1] += s * right;
                at = at + 1 == kRate ? 0 : at + 1;
            }
            positions[size_t(v)] = at;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, voices);
}

void VoiceArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t pitch : {100, 137}) {
        for (int64_t voices : {1, 32, 128, 512}) {
            b->Args({voices, pitch});
        }
    }
}

BENCHMARK(BM_KvalVoiceMix)->Apply(VoiceArguments);
BENCHMARK(BM_KvalVoiceMix_Anchor)->Apply(VoiceArguments);

}  // namespace
