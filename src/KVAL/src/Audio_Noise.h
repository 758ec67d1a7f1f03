// A voice (noise): the playing instance of a sound on one source of the pool, its configuration
// from a play request, combined gain and pitch, loop points, and the voice operations (choice,
// start, stop, pause, resume, state).
#pragma once

#include "KVAL/src/GainRamp.h"

#include <cstdint>

class AudioEmitter;
class AudioPlayRequest;
class MixBus;
class SoundAsset;

// The priority of a fading voice: below every request, so it is stolen first.
constexpr float kStoppingPriority = -3.4028235e38f;
// Pitch limits: 1/256 below; 4.0 for voices fed by a decoding task, 256.0 for the others.
constexpr float kMinPitch = 1.0f / 256.0f;
constexpr float kMaxStreamedPitch = 4.0f;
constexpr float kMaxPitch = 256.0f;
// The max distance of a voice without placement.
constexpr float kUnplacedMaxDistance = 100000.0f;

class AudioNoise {
public:
    AudioNoise();
    AudioNoise(const AudioNoise&) = delete;
    AudioNoise& operator=(const AudioNoise&) = delete;

    // Takes a new voice id and the request's settings, joins the emitter, configures the source.
    void Init(const AudioPlayRequest& request);
    void ConfigureSource(const AudioPlayRequest& request);
    // Inactive, and off its emitter's voice list.
    void Release();
    // The source name of the voice's slot; 0 while unplaced or without a source table.
    uint32_t SourceName() const;
    SoundAsset* Sound() const;

    // voice x sound x emitter x group.
    float GetGain() const;
    // sound x voice x emitter, clamped (the clamp logged).
    float GetPitch() const;
    float GetStartOffset() const;
    MixBus* GetBus() const;
    uint32_t GetListenerMask() const { return ListenerMask; }
    void SetGain(float gain, double milliseconds);

    // Loop points act only on an active, not stopping, placed voice; the getters give 0 otherwise.
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLoopState(bool loop);
    double GetLoopStart() const;
    double GetLoopEnd() const;
    bool GetLoopState() const;
    double GetEffectiveLoopEnd() const;

    bool Active = false;
    bool Stopping = false;
    bool Streamed = false;
    int32_t SourceIndex = -1;
    int32_t VoiceId = 0;
    int32_t SoundId = -1;
    float Priority = 1.0f;
    bool Loop = false;
    GainRamp Gain;
    float StartOffset = -1.0f;
    float Pitch = 1.0f;
    uint32_t ListenerMask = 1;
    AudioEmitter* Emitter = nullptr;
    double LoopStart = 0.0;
    double LoopEnd = 0.0;

private:
    bool IsLive() const { return Active && !Stopping && SourceIndex >= 0; }
};

// The voice a new sound of that priority plays on, or none.
AudioNoise* Audio_GetSoundSourceToPlay(int32_t soundId, float priority);
// The whole start of one sound; the voice id or -1.
int32_t Audio_PlaySoundInternal(const AudioPlayRequest& request);
bool Audio_StartSoundNoise(SoundAsset* sound, AudioNoise* voice);
void Audio_StopSoundNoise(AudioNoise* voice, bool immediate);
void Audio_PauseSoundNoise(AudioNoise* voice);
void Audio_ResumeSoundNoise(AudioNoise* voice);
bool Audio_NoiseIsPlaying(const AudioNoise* voice);
bool Audio_NoiseIsPaused(const AudioNoise* voice);
