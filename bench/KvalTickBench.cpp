// Benchmark of the audio library's per-frame tick with 128 looping voices, 64 of them on moving
// emitters and 16 with running gain ramps, on the output the machine offers. The anchor makes the
// device-layer calls the tick makes in a plain loop: 128 gains, 64 positions and velocities and the
// listener.
#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioPlayRequest.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/KVAL.h"
#include "KVAL/src/KVALState.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kVoices = 128;
constexpr int32_t kEmitters = 64;
constexpr int32_t kRamps = 16;
constexpr int32_t kRate = 48000;
// One second of 16-bit mono samples per voice's sound.
constexpr int32_t kSoundBytes = kRate * 2;
// Long enough that no ramp ends during the run.
constexpr int32_t kRampMilliseconds = 100000000;
// How far an emitter moves per tick.
constexpr float kStep = 0.01f;

struct TickScene {
    std::vector<AudioNoise*> Voices;
    std::vector<AudioEmitter*> Emitters;
};

TickScene MakeScene()
{
    TickScene scene;
    const std::vector<int16_t> samples(size_t(kRate), 1000);
    int32_t sound = -1;
    KVAL_BufferSoundCreate(samples.data(), 0, 2, kRate, 0, kSoundBytes, 0, &sound);
    KVALState& state = KVAL_State();
    for (int32_t i = 0; i < kVoices; ++i) {
        const int32_t id = Audio_PlaySoundInternal(AudioPlayRequest::ForSound(sound, 1.0f, true));
        scene.Voices.push_back(Audio_FindNoiseById(id));
    }
    for (int32_t i = 0; i < kEmitters; ++i) {
        auto* emitter = new AudioEmitter();
        emitter->Active = true;
        state.Emitters.push_back(emitter);
        scene.Voices[size_t(i)]->Emitter = emitter;
        emitter->AddVoice(scene.Voices[size_t(i)]);
        scene.Emitters.push_back(emitter);
    }
    for (int32_t i = 0; i < kRamps; ++i) {
        scene.Voices[size_t(kVoices - 1 - i)]->SetGain(0.5f, double(kRampMilliseconds));
    }
    return scene;
}

void Move(TickScene& scene)
{
    for (AudioEmitter* emitter : scene.Emitters) {
        emitter->Position[0] += kStep;
        emitter->Velocity[0] = kStep;
    }
}

void BM_KvalTick(benchmark::State& state)
{
    KVAL_ResetStateForTest();
    KVAL_Init();
    TickScene scene = MakeScene();
    for (auto _ : state) {
        Move(scene);
        KVAL_Tick();
    }
    KVAL_Quit();
    KVAL_ResetStateForTest();
}

void BM_KvalTick_Anchor(benchmark::State& state)
{
    KVAL_ResetStateForTest();
    KVAL_Init();
    TickScene scene = MakeScene();
    for (auto _ : state) {
        Move(scene);
        for (const AudioNoise* voice : scene.Voices) {
            kvalSourcef(voice->SourceName(), AL_GAIN, 1.0f);
        }
        for (int32_t i = 0; i < kEmitters; ++i) {
            const AudioEmitter* emitter = scene.Emitters[size_t(i)];
            const uint32_t source = scene.Voices[size_t(i)]->SourceName();
            kvalSource3f(source, AL_POSITION, emitter->Position[0], emitter->Position[1], emitter->Position[2]);
            kvalSource3f(source, AL_VELOCITY, emitter->Velocity[0], emitter->Velocity[1], emitter->Velocity[2]);
        }
        const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        kvalListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
        kvalListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        kvalListenerfv(AL_ORIENTATION, orientation);
    }
    KVAL_Quit();
    KVAL_ResetStateForTest();
}

}  // namespace

BENCHMARK(BM_KvalTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KvalTick_Anchor)->Unit(benchmark::kMicrosecond);
