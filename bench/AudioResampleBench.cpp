// Benchmarks of the audio mixer: the linear resamplers (mono and stereo 16-bit, 44.1 to 48 kHz, blocks
// of 1600 frames) against a plain double-position loop with the same interpolation, and the null
// device thread's CPU share while it mixes 128 voices.
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/Resample.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Times the library's linear resamplers against a hand-written loop, then the null device's
// mixing. Tone supplies one second of looping samples to each case. Resample moves the source's
// fixed-point position on between blocks while ResamplePlain carries a double, and both report
// frames, so their rates compare directly. The CPU share case puts a mixer into the shared state,
// opens a device, hands playing voices to its context, and reads the process's CPU time around a
// sleep.
constexpr uint32_t kSourceRate = 44100;
constexpr uint32_t kDeviceRate = 48000;
constexpr int32_t kBlockFrames = 1600;
// 1/32768, which maps 16-bit samples to -1.0 up to just under 1.0; 16384 becomes 0.5.
constexpr float kS16Scale = 3.0517578e-5f;
constexpr int kVoices = 128;
constexpr int kCpuShareMilliseconds = 2000;

// One second of a looping 16-bit tone.
struct Tone {
    // Buffer.Data points into this vector, so it must not grow once the constructor is done, and a
    // copied Tone would still point at the first one's samples.
    std::vector<int16_t> Samples;
    ALbuffer Buffer;

    explicit Tone(int channels)
    {
        // Counts samples, not frames: stereo makes 88200 of them, with even n on the left and odd
        // n on the right.
        for (uint32_t n = 0; n < kSourceRate * uint32_t(channels); ++n) {
            Samples.push_back(int16_t(20000 * std::sin(0.0142 * n)));
        }
        Buffer.Data = Samples.data();
        // Size is in bytes, 88200 for mono and 176400 for stereo, while Frames is 44100 for both.
        Buffer.Size = int32_t(Samples.size() * 2);
        Buffer.Format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        Buffer.Frequency = kSourceRate;
        Buffer.Frames = kSourceRate;
        Buffer.LoopEnd = kSourceRate;
    }
};

void Resample(benchmark::State& state, int channels)
{
    Tone tone(channels);
    ALCdevice_struct device;
    device.Frequency = kDeviceRate;
    ALsource source;
    source.Buffer = &tone.Buffer;
    source.Looping = true;
    const ResampleFunction resample = Resample_Find(channels, 2);
    const uint32_t step = Resample_Step(&source, &tone.Buffer, &device);
    std::vector<float> out(size_t(kBlockFrames) * channels);
    for (auto _ : state) {
        benchmark::DoNotOptimize(resample(out.data(), kBlockFrames, &tone.Buffer, &source, &device));
        // A block uses up about 1470 source frames (1600 * 44100 / 48000). Adding the old fraction
        // carries the sub-frame remainder into the next block, and the 64-bit product cannot wrap.
        const uint64_t advanced = uint64_t(kBlockFrames) * step + source.Fraction;
        // The modulo keeps the position inside the loop: 43000 plus 1470 gives 44470, which
        // becomes 370.
        source.Position = uint32_t((source.Position + (advanced >> kFractionBits)) % tone.Buffer.Frames);
        source.Fraction = uint32_t(advanced & kFractionMask);
        benchmark::ClobberMemory();
    }
    // An item is a frame, so a stereo item stands for two samples.
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}

// The anchor: a double position stepped per frame, wrapped at the end, the same interpolation.
void ResamplePlain(benchmark::State& state, int channels)
{
    Tone tone(channels);
    const int16_t* data = tone.Samples.data();
    const double increment = double(kSourceRate) / kDeviceRate;
    const double frames = tone.Buffer.Frames;
    double position = 0.0;
    std::vector<float> out(size_t(kBlockFrames) * channels);
    for (auto _ : state) {
        for (int32_t i = 0; i < kBlockFrames; ++i) {
            const uint32_t index = uint32_t(position);
            // The last frame, 44099, blends into frame 0, which also keeps the read inside the
            // data.
            const uint32_t next = index + 1 == tone.Buffer.Frames ? 0 : index + 1;
            // With a step of 0.91875, the second output frame has index 0 and f 0.91875, so it is
            // mostly frame 1.
            const float f = float(position - index);
            for (int c = 0; c < channels; ++c) {
                out[size_t(i) * channels + c] = (1.0f - f) * (data[index * channels + c] * kS16Scale) +
                                                f * (data[next * channels + c] * kS16Scale);
            }
            position += increment;
            // One subtraction is enough because the step is below one frame.
            if (position >= frames) {
                position -= frames;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}

void BM_ResampleMonoS16(benchmark::State& state) { Resample(state, 1); }
void BM_ResampleMonoS16_Anchor(benchmark::State& state) { ResamplePlain(state, 1); }
void BM_ResampleStereoS16(benchmark::State& state) { Resample(state, 2); }
void BM_ResampleStereoS16_Anchor(benchmark::State& state) { ResamplePlain(state, 2); }

BENCHMARK(BM_ResampleMonoS16);
BENCHMARK(BM_ResampleMonoS16_Anchor);
BENCHMARK(BM_ResampleStereoS16);
BENCHMARK(BM_ResampleStereoS16_Anchor);

// CPU time of the whole process, kernel and user, over all its threads. FILETIME counts 100 ns
// units in two 32-bit halves, hence the shift and the division by 1e7.
double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The null device mixing 128 looping stereo voices in real time: the CPU share of its thread (the
// benchmark's own thread sleeps meanwhile).
void BM_NullDeviceCpuShare128Voices(benchmark::State& state)
{
    KVAL_ResetStateForTest();
    BusGraph mixer;
    mixer.OnDeviceFormatChanged(DeviceFormat{kDeviceRate, 2});
    // The state holds a bare pointer to this local mixer, so it is cleared again before the
    // function returns.
    KVAL_State().Mixer = &mixer;
    Tone tone(2);
    ALCdevice_struct* device = kvalcOpenDevice();
    ALCcontext* context = kvalcCreateContext(device);
    kvalcMakeContextCurrent(context);
    std::vector<std::unique_ptr<ALsource>> voices;
    {
        // The device is already open and the context current, so the lists are filled under the
        // context's lock. The inner scope releases it before the measurement starts.
        KVALScopedLock lock(context->Lock);
        for (int i = 0; i < int(state.range(0)); ++i) {
            voices.push_back(std::make_unique<ALsource>());
            ALsource* voice = voices.back().get();
            voice->Name = uint32_t(i + 1);
            voice->Buffer = &tone.Buffer;
            voice->Looping = true;
            voice->State = AL_PLAYING;
            voice->Type = AL_STATIC;
            // Spreads the starts over the tone: voice 127 begins at 38100. Above 147 voices the
            // start would pass the 44100 frames.
            voice->Position = uint32_t(i * 300);
            context->Sources.push_back(voice);
            context->ActiveSources.insert(voice);
        }
    }
    double share = 0.0;
    for (auto _ : state) {
        const double cpu = ProcessCpuSeconds();
        const int64_t start = KVAL_NowNanoseconds();
        KVAL_Sleep(kCpuShareMilliseconds);
        // CPU seconds over elapsed seconds: 0.1 s used in a 2 s sleep is 0.05, reported as 5
        // percent. Each iteration overwrites the last one's figure.
        share = (ProcessCpuSeconds() - cpu) / (double(KVAL_NowNanoseconds() - start) / 1e9);
    }
    state.counters["cpu_share_percent"] = share * 100.0;
    // The device is closed first, while the voices, tone and mixer it was given still exist; as
    // locals they go only on return.
    kvalcCloseDevice(device);
    kvalcDestroyContext(context);
    KVAL_State().Mixer = nullptr;
    KVAL_ResetStateForTest();
}

// The run with 0 voices gives the idle cost to subtract from the 128-voice run. One iteration is
// enough, as each sleeps for two seconds.
BENCHMARK(BM_NullDeviceCpuShare128Voices)->Arg(0)->Arg(kVoices)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
