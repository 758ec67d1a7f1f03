// Benchmark of the time from audio_play_sound to the mixed block that holds the voice's first frame, for
// a WAV sound and a streamed Ogg Vorbis sound, on the system's output (WASAPI) and on the null device.
// The anchor is the device's block period, measured in the same run from the mixer's block clock.
#include "AudioBenchFiles.h"
#include "BenchReporter.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/SoundFamily.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/FoundStreams.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/DataFileWriter.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/KVAL_Engine.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_wasapi.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

enum BenchOutput : int64_t { kOutputSystem = 0, kOutputNull = 1 };
enum BenchSound : int64_t { kSoundWav = 0, kSoundStreamed = 1 };

// Plays per case: enough for a 95th percentile that is not the maximum.
constexpr int32_t kPlays = 80;
// Block boundaries timed for the period: the median of their gaps.
constexpr int32_t kPeriodBlocks = 40;
// The pause after each stop is this plus a step through the period, so that plays fall at every
// phase of the device's block.
constexpr int32_t kSettleMilliseconds = 20;
constexpr int32_t kPhaseSteps = 7;
// A play whose first block never comes within this is counted at this bound.
constexpr int64_t kGiveUpNanoseconds = 2000000000;
// The streamed case's allowance: one wait of the decoding worker between its polls.
constexpr double kWorkerWaitSeconds = 0.016;
// The target: the 95th percentile within this many block periods (plus the allowance).
constexpr double kTargetPeriods = 1.5;
constexpr double kPercentile = 0.95;
constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kMillisecondsPerSecond = 1e3;
// The WAV sound: two seconds of a 16-bit mono tone at 48 kHz.
constexpr uint32_t kWavRate = 48000;
constexpr uint32_t kWavFrames = kWavRate * 2;
constexpr int16_t kWavLevel = 6000;

// The sound's data block as the group loader hands it over: the 32-bit length, then the WAV image.
const std::string& WavBlock()
{
    static const std::string block = [] {
        const std::vector<uint8_t> wave = DataFile_WaveFile(std::vector<int16_t>(kWavFrames, kWavLevel), 1, kWavRate);
        const uint32_t length = uint32_t(wave.size());
        std::string out(reinterpret_cast<const char*>(&length), sizeof length);
        return out + std::string(wave.begin(), wave.end());
    }();
    return block;
}

// The audio unit started on the chosen output with the two sounds registered (WAV at index 0, the
// streamed file at 1); stopped again when it goes.
class LatencyScene {
public:
    LatencyScene(BenchOutput output, const std::string& vorbisPath)
    {
        KVAL_ResetStateForTest();
        Audio_SetDisabled(false);
        g_AudioState = AUDIO_STATE_NOT_STARTED;
        int32_t group = -1;
        KVAL_GroupCreate("audiogroup_default", "", &group);
        SoundDescription wav;
        wav.Name = "snd_wav";
        wav.Duration = double(kWavFrames) / kWavRate;
        KVAL_SoundAdd(&wav, &m_sounds[kSoundWav]);
        KVAL_AssetSetData(0, 0, reinterpret_cast<const uint8_t*>(WavBlock().data()));
        SoundDescription streamed;
        streamed.Name = "snd_streamed";
        streamed.FileName = vorbisPath.c_str();
        streamed.Type = 1;  // streamed from its file
        streamed.IndexInGroup = 1;
        KVAL_SoundAdd(&streamed, &m_sounds[kSoundStreamed]);
        // The file lies in a scratch folder, not the bundle the streamed check looks in: known found.
        Audio_FoundStreamAdd(m_sounds[kSoundStreamed]);
        {
            // The start reports the default group loaded: progress, not a result.
            const BenchQuietErrorConsole quiet;
            Audio_InitKVAL();
        }
        ALCcontext* context = KVAL_State().CurrentContext;
        if (output == kOutputNull && context) {
            UseNullDevice(context);
        }
        const ALCdevice_struct* device = context ? kvalcGetContextsDevice(context) : nullptr;
        m_ready = Audio_IsRunning() && device &&
                  (output == kOutputNull || dynamic_cast<const ALCdevice_wasapi*>(device) != nullptr);
    }
    ~LatencyScene()
    {
        Audio_Quit();
        KVAL_ResetStateForTest();
        g_AudioState = AUDIO_STATE_NOT_STARTED;
    }
    LatencyScene(const LatencyScene&) = delete;
    LatencyScene& operator=(const LatencyScene&) = delete;

    bool Ready() const { return m_ready; }
    int32_t Sound(BenchSound sound) const { return m_sounds[sound]; }

private:
    // Whatever output the library opened makes way for the null device.
    static void UseNullDevice(ALCcontext* context)
    {
        kvalcCloseDevice(kvalcGetContextsDevice(context));
        kvalcSetContextsDevice(context, nullptr);
        ALCdevice_struct* null = kvalcOpenNullDevice();
        KVAL_State().Mixer->OnDeviceFormatChanged(DeviceFormat{null->Frequency, null->NumChan});
        kvalcSetContextsDevice(context, null);
    }

    int32_t m_sounds[2] = {-1, -1};
    bool m_ready = false;
};

// The median gap in seconds between the ends of consecutive mixed blocks.
double MeasureBlockPeriod()
{
    KVALState& state = KVAL_State();
    std::vector<int64_t> ends;
    int64_t last = 0;
    const int64_t giveUp = KVAL_NowNanoseconds() + kGiveUpNanoseconds * 4;
    while (int32_t(ends.size()) <= kPeriodBlocks && KVAL_NowNanoseconds() < giveUp) {
        int64_t clock = 0;
        {
            KVALScopedLock lock(state.Mixer->Lock());
            clock = state.AudioClock;
        }
        if (clock != last) {
            last = clock;
            ends.push_back(clock);
        }
        SwitchToThread();
    }
    if (ends.size() < 3) {
        return 0.0;
    }
    // The first end may lie before the watch began.
    std::vector<int64_t> gaps;
    for (size_t i = 2; i < ends.size(); ++i) {
        gaps.push_back(ends[i] - ends[i - 1]);
    }
    std::sort(gaps.begin(), gaps.end());
    return double(gaps[gaps.size() / 2]) / kNanosecondsPerSecond;
}

// True once the mixer has mixed the named source at least once since its start.
bool SourceMixed(ALCcontext* context, uint32_t name)
{
    KVALScopedLock lock(context->Lock);
    for (const ALsource* source : context->Sources) {
        if (source->Name == name) {
            return !source->FirstMix;
        }
    }
    return false;
}

// Seconds from the play built-in's call to the end of the block holding the voice's first frame.
double PlayOnce(int32_t sound)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    const int64_t start = KVAL_NowNanoseconds();
    const RValue asset = RValue_MakeRef(Asset_RefTag(ASSET_TYPE_SOUND), sound);
    const RValue voice = Builtin_CallRow("audio_play_sound", {asset, RValue_MakeReal(0.0), RValue_MakeReal(0.0)});
    const int32_t id = int32_t(voice.real);
    int64_t end = start + kGiveUpNanoseconds;
    while (KVAL_NowNanoseconds() < start + kGiveUpNanoseconds) {
        const AudioNoise* noise = Audio_FindNoiseById(id);
        if (noise && noise->SourceIndex >= 0 && SourceMixed(context, noise->SourceName())) {
            end = KVAL_NowNanoseconds();
            break;
        }
        SwitchToThread();
    }
    RValue stopped = Builtin_CallRow("audio_stop_sound", {voice});
    RValue_Free(&stopped);
    return double(end - start) / kNanosecondsPerSecond;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

// Starts the scene for the benchmark's arguments, or marks the run as failed and gives null.
std::unique_ptr<LatencyScene> StartScene(benchmark::State& state)
{
    const std::string& vorbis = AudioBench_VorbisPath();
    if (vorbis.empty()) {
        state.SkipWithError("the host's encoder made no file");
        return nullptr;
    }
    int32_t id = -1;
    if (!Function_Find("audio_play_sound", &id)) {
        Function_Sound_Init();
    }
    auto scene = std::make_unique<LatencyScene>(BenchOutput(state.range(0)), vorbis);
    if (!scene->Ready()) {
        state.SkipWithError(state.range(0) == kOutputSystem ? "the offered endpoint did not open"
                                                            : "the audio unit did not start");
        return nullptr;
    }
    return scene;
}

void BM_AudioPlayLatency(benchmark::State& state)
{
    std::unique_ptr<LatencyScene> scene = StartScene(state);
    if (!scene) {
        return;
    }
    const auto sound = BenchSound(state.range(1));
    const double period = MeasureBlockPeriod();
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int32_t i = 0; i < kPlays; ++i) {
            latencies.push_back(PlayOnce(scene->Sound(sound)));
            Audio_Tick();
            Sleep(DWORD(kSettleMilliseconds + int32_t(period * kMillisecondsPerSecond) * (i % kPhaseSteps) / kPhaseSteps));
        }
        state.SetIterationTime(Percentile(latencies, kPercentile));
    }
    const double budget = kTargetPeriods * period + (sound == kSoundStreamed ? kWorkerWaitSeconds : 0.0);
    const double p95 = Percentile(latencies, kPercentile);
    state.counters["median_ms"] = Percentile(latencies, 0.5) * kMillisecondsPerSecond;
    state.counters["p95_ms"] = p95 * kMillisecondsPerSecond;
    state.counters["period_ms"] = period * kMillisecondsPerSecond;
    state.counters["p95_periods"] = period > 0.0 ? p95 / period : 0.0;
    state.counters["p95_per_target"] = budget > 0.0 ? p95 / budget : 0.0;
}

// The anchor: the same output's block period, in the same run.
void BM_AudioPlayLatency_Anchor(benchmark::State& state)
{
    std::unique_ptr<LatencyScene> scene = StartScene(state);
    if (!scene) {
        return;
    }
    double period = 0.0;
    for (auto _ : state) {
        period = MeasureBlockPeriod();
        state.SetIterationTime(period);
    }
    state.counters["period_ms"] = period * kMillisecondsPerSecond;
}

// True when the run was given an ALSA configuration (scripts/run-bench.sh --audio-endpoint), from
// which Wine offers a render endpoint; without one the system's output would be the null device too.
bool EndpointOffered()
{
    return GetEnvironmentVariableA("ALSA_CONFIG_PATH", nullptr, 0) != 0;
}

// Arguments: the output (0 the system's, only when an endpoint is offered; 1 the null device), the
// sound (0 WAV, 1 streamed Ogg).
void LatencyCases(benchmark::internal::Benchmark* bench)
{
    const bool endpoint = EndpointOffered();
    for (int64_t output : {kOutputSystem, kOutputNull}) {
        if (output == kOutputSystem && !endpoint) {
            continue;
        }
        for (int64_t sound : {kSoundWav, kSoundStreamed}) {
            bench->Args({output, sound});
        }
    }
}

}  // namespace

BENCHMARK(BM_AudioPlayLatency)->Apply(LatencyCases)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioPlayLatency_Anchor)->Apply(LatencyCases)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
