// A named point in the world that voices play on: place, motion, falloff, gain, pitch, listener
// mask, its voices and the bus they feed.
#pragma once

#include "KVAL/src/GainRamp.h"

#include <cstdint>
#include <vector>

class AudioNoise;
class MixBus;

// Falloff defaults of a new or reused emitter.
constexpr float kEmitterReferenceDistance = 100.0f;
constexpr float kEmitterMaxDistance = 100000.0f;
constexpr float kEmitterFalloffFactor = 1.0f;

class AudioEmitter {
public:
    AudioEmitter();
    // Leaves the bus lists and clears its voices' links.
    ~AudioEmitter();
    AudioEmitter(const AudioEmitter&) = delete;
    AudioEmitter& operator=(const AudioEmitter&) = delete;

    // The defaults again (the voice list emptied, its storage kept) on the main bus. The voices it
    // drops lose their link to this emitter: a voice still fading from the freed emitter would
    // otherwise follow the next user's gain.
    void Reset();
    // The first slot that is null or holds an inactive voice, else a new one.
    void AddVoice(AudioNoise* voice);
    // Empties the voice's slot and clears the voice's emitter link.
    void RemoveVoice(AudioNoise* voice);
    MixBus* GetBus() const { return m_Bus; }
    // Stores the bus and routes every listed voice's source to it.
    void SetBus(MixBus* bus);
    const std::vector<AudioNoise*>& GetVoices() const { return m_Voices; }

    float Position[3] = {};
    float Velocity[3] = {};
    bool Active = false;
    float ReferenceDistance = kEmitterReferenceDistance;
    float MaxDistance = kEmitterMaxDistance;
    float FalloffFactor = kEmitterFalloffFactor;
    GainRamp Gain;
    float Pitch = 1.0f;
    uint32_t ListenerMask = 1;

private:
    std::vector<AudioNoise*> m_Voices;
    MixBus* m_Bus = nullptr;
};
