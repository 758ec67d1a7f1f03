// Benchmark of streamed voices: 64 voices of one Ogg Vorbis file decoded by the library's workers and
// mixed by the silent device in real time, against the file's reader decoding it in a plain loop.
// Reports the process CPU time (workers and mixing) per second of audio played against the loop's, and the sources that ran out
// of data after their start (parked).
#include "AudioBenchFiles.h"

#include "KVAL/src/AudioPlayRequest.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/VorbisFileStream.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int32_t kVoices = 64;
// Seconds of real time the voices play: well inside the file's ten seconds.
constexpr int32_t kPlaySeconds = 3;
constexpr int32_t kFileSeconds = 10;
constexpr double kFileRate = 44100.0;
constexpr int32_t kPollMilliseconds = 2;
constexpr double kHundredNanoseconds = 1e-7;

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * kHundredNanoseconds;
    };
    return seconds(kernel) + seconds(user);
}

double ThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * kHundredNanoseconds;
    };
    return seconds(kernel) + seconds(user);
}

// CPU seconds per second of audio of the reader's plain loop over the whole file.
double PlainLoopCost(const std::string& path)
{
    std::vector<uint8_t> memory(kQueueBufferBytes);
    QueueBuffer block(memory.data(), kQueueBufferBytes, 1);
    const double before = ThreadCpuSeconds();
    VorbisFileStream stream(path.c_str());
    stream.Open();
    while (stream.GetState() == StreamState::Ready) {
        block.Reset();
        stream.Read(&block);
    }
    stream.Close();
    return (ThreadCpuSeconds() - before) / kFileSeconds;
}

// Seconds of the stream each source has reached, summed: the audio the workers decoded and the
// device played.
double PlayedSeconds(ALCcontext* context, double rate)
{
    double frames = 0.0;
    KVALScopedLock lock(context->Lock);
    for (const ALsource* source : context->Sources) {
        if (source->Buffer && !source->Buffer->StreamPositions.empty()) {
            frames += double(source->Buffer->StreamPositions.front().StreamPosition) + source->Position;
        }
    }
    return frames / rate;
}

// Counts sources that fell back to pending after they had played.
int32_t CountParked(ALCcontext* context, std::vector<bool>& started)
{
    int32_t parked = 0;
    KVALScopedLock lock(context->Lock);
    for (size_t i = 0; i < context->Sources.size() && i < started.size(); ++i) {
        const uint32_t state = context->Sources[i]->State;
        if (state == AL_PLAYING) {
            started[i] = true;
        } else if (state == AL_PENDING && started[i]) {
            ++parked;
            started[i] = false;
        }
    }
    return parked;
}

void BM_StreamedVoices(benchmark::State& state)
{
    const std::string& path = AudioBench_VorbisPath();
    if (path.empty()) {
        state.SkipWithError("the host's encoder made no file");
        return;
    }
    KVALState& kval = KVAL_State();
    double ratio = 0.0;
    int32_t parked = 0;
    double played = 0.0;
    for (auto _ : state) {
        auto* graph = new BusGraph();
        kval.Mixer = graph;
        ALCdevice_struct* device = kvalcOpenDevice();
        graph->OnDeviceFormatChanged(DeviceFormat{device->Frequency, device->NumChan});
        ALCcontext* context = kvalcCreateContext(device);
        kvalcMakeContextCurrent(context);
        kval.Engine = new AudioEngine();
        kval.Engine->SetVoiceLimit(kVoices);
        kval.EndTracker = new PlaybackEndTracker();
        Audio_CreateSources(kVoices);
        auto* sound = new SoundAsset();
        SoundDescription description;
        description.Name = "bench";
        description.FileName = path.c_str();
        description.Type = 1;  // streamed from its file
        sound->Describe(description);
        kval.SoundTables[0].push_back(sound);

        const double anchor = PlainLoopCost(path);
        const double before = ProcessCpuSeconds();
        for (int32_t i = 0; i < kVoices; ++i) {
            Audio_PlaySoundInternal(AudioPlayRequest::ForSound(0, 1.0f, false));
        }
        std::vector<bool> started(kVoices, false);
        const int64_t end = KVAL_NowNanoseconds() + int64_t(kPlaySeconds) * 1000000000;
        parked = 0;
        while (KVAL_NowNanoseconds() < end) {
            parked += CountParked(context, started);
            KVAL_Sleep(kPollMilliseconds);
        }
        played = PlayedSeconds(context, kFileRate);
        const double perAudioSecond = played > 0.0 ? (ProcessCpuSeconds() - before) / played : 0.0;
        ratio = anchor > 0.0 ? perAudioSecond / anchor : 0.0;

        for (AudioNoise* voice : kval.Voices) {
            Audio_StopSoundNoise(voice, true);
        }
        delete kval.Engine;
        kval.Engine = nullptr;
        for (AudioNoise* voice : kval.Voices) {
            delete voice;
        }
        kval.Voices.clear();
        Audio_DeleteSources();
        kvalcCloseDevice(device);
        kvalcMakeContextCurrent(nullptr);
        kvalcDestroyContext(context);
        delete sound;
        kval.SoundTables[0].clear();
        delete kval.EndTracker;
        kval.EndTracker = nullptr;
        kval.Mixer = nullptr;
        delete graph;
    }
    state.counters["cpu_ratio"] = ratio;
    state.counters["parked"] = parked;
    state.counters["audio_s"] = played;
}

}  // namespace

BENCHMARK(BM_StreamedVoices)->Unit(benchmark::kMillisecond)->Iterations(1);
