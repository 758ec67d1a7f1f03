// Emitters: defaults and reuse, their voice lists and the bus their voices feed.
#include "KVAL/src/AudioEmitter.h"

#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <algorithm>

// Reset does more than the member initialisers: it takes the listener mask from the shared state
// and joins the main bus.
AudioEmitter::AudioEmitter() { Reset(); }

AudioEmitter::~AudioEmitter()
{
    for (AudioNoise* voice : m_Voices) {
        // A listed voice may have moved to another emitter since, so only a link that still points
        // here is cleared.
        if (voice && voice->Emitter == this) {
            voice->Emitter = nullptr;
        }
    }
    if (BusGraph* graph = KVAL_State().Mixer) {
        graph->DetachEmitter(this);
    }
}

// Active is left as it was, so whoever reuses the emitter sets it.
void AudioEmitter::Reset()
{
    for (AudioNoise*& voice : m_Voices) {
        if (voice && voice->Emitter == this) {
            voice->Emitter = nullptr;
        }
        voice = nullptr;
    }
    m_Voices.clear();
    std::fill(Position, Position + 3, 0.0f);
    std::fill(Velocity, Velocity + 3, 0.0f);
    ReferenceDistance = kEmitterReferenceDistance;
    MaxDistance = kEmitterMaxDistance;
    FalloffFactor = kEmitterFalloffFactor;
    Gain.Init(1.0f);
    Pitch = 1.0f;
    ListenerMask = KVAL_State().DefaultListenerMask;
    if (BusGraph* graph = KVAL_State().Mixer) {
        graph->AttachToMainBus(this);
    } else {
        m_Bus = nullptr;
    }
}

// Only the list changes here: the voice's own Emitter link is not set.
void AudioEmitter::AddVoice(AudioNoise* voice)
{
    for (AudioNoise*& slot : m_Voices) {
        if (!slot || !slot->Active) {
            slot = voice;
            return;
        }
    }
    m_Voices.push_back(voice);
}

void AudioEmitter::RemoveVoice(AudioNoise* voice)
{
    for (AudioNoise*& slot : m_Voices) {
        if (slot == voice) {
            slot = nullptr;
        }
    }
    if (voice && voice->Emitter == this) {
        voice->Emitter = nullptr;
    }
}

void AudioEmitter::SetBus(MixBus* bus)
{
    // The bus is stored even when no voice has a source yet. Voices with a negative SourceIndex
    // are passed over, because there is no source to route.
    m_Bus = bus;
    for (AudioNoise* voice : m_Voices) {
        if (voice && voice->SourceIndex >= 0) {
            kvalSourcePtr(voice->SourceName(), AL_SOURCE_BUS, bus);
            KVAL_CHECK_AL_ERROR("Setting source bus");
        }
    }
}
