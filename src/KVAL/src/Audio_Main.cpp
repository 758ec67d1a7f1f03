// The engine record, falloff models, the source table and the lookups of sounds, voices and emitters.
#include "KVAL/src/Audio_Main.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/DecodeTaskManager.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <deque>
#include <string>
#include <vector>

namespace {

// The stream queue pool follows the voice limit up to this many, then stays there until half the
// limit passes it: streamed voices are a minority of a large pool.
constexpr uint64_t kQueuePoolFloor = 32;
constexpr uint64_t kQueuePoolHalvingLimit = 64;

// Engine falloff model numbers 0 to 8 and the device layer's distance models.
constexpr uint32_t kFalloffModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
    AL_INVERSE_DISTANCE_SCALED,
    AL_EXPONENT_DISTANCE_SCALED,
};
constexpr int32_t kFalloffModelCount = int32_t(sizeof kFalloffModels / sizeof kFalloffModels[0]);

// Sound tables by handle quotient: 0 assets, 1 buffer sounds, 2 queues, 3 streams.
constexpr int32_t kSoundTableCount = 4;

}  // namespace

size_t AudioEngine_QueuePoolSize(uint64_t voiceLimit)
{
    if (voiceLimit < kQueuePoolFloor) {
        return size_t(voiceLimit);
    }
    if (voiceLimit < kQueuePoolHalvingLimit) {
        return size_t(kQueuePoolFloor);
    }
    return size_t(voiceLimit / 2);
}

AudioEngine::AudioEngine() : m_Decoder(std::make_unique<DecodeTaskManager>(kDecodeThreaded))
{
    m_QueuePool.Resize(AudioEngine_QueuePoolSize(m_VoiceLimit));
}

AudioEngine::~AudioEngine()
{
    // The workers' tasks hand their queues back to the pool, which goes after them.
    m_Decoder.reset();
}

void AudioEngine::SetVoiceLimit(uint64_t limit)
{
    m_VoiceLimit = limit;
    m_QueuePool.Resize(AudioEngine_QueuePoolSize(limit));
}

int32_t Audio_GetFalloffModelAL()
{
    const int32_t model = KVAL_State().FalloffModel;
    if (model < 0 || model >= kFalloffModelCount) {
        KVAL_LogError("Audio falloff is an unknown model\n");
        return -1;
    }
    return int32_t(kFalloffModels[model]);
}

void Audio_CreateSources(int32_t count)
{
    std::vector<uint32_t>& names = KVAL_State().SourceNames;
    names.assign(size_t(count > 0 ? count : 0), 0);
    kvalGenSources(count, names.data());
    KVAL_CHECK_AL_ERROR("Generating sources");
}

void Audio_DeleteSources()
{
    std::vector<uint32_t>& names = KVAL_State().SourceNames;
    if (names.empty()) {
        return;
    }
    kvalDeleteSources(int32_t(names.size()), names.data());
    KVAL_CHECK_AL_ERROR("Deleting sources");
    names.clear();
}

SoundAsset* Audio_FindSoundAsset(int32_t id)
{
    // Voice handles classify as no sound: 400005 is not the sixth asset.
    if (id < 0 || id >= KVAL_INSTANCE_BASE) {
        return nullptr;
    }
    const int32_t table = id / KVAL_HANDLE_SPAN;
    const int32_t slot = id % KVAL_HANDLE_SPAN;
    static_assert(KVAL_INSTANCE_BASE / KVAL_HANDLE_SPAN == kSoundTableCount);
    const std::vector<SoundAsset*>& sounds = KVAL_State().SoundTables[table];
    return size_t(slot) < sounds.size() ? sounds[size_t(slot)] : nullptr;
}

AudioNoise* Audio_FindNoiseById(int32_t voiceId)
{
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (voice->Active && !voice->Stopping && voice->VoiceId == voiceId) {
            return voice;
        }
    }
    return nullptr;
}

AudioNoise* Audio_FindNoiseForSound(int32_t soundId)
{
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (!voice->Stopping && voice->SoundId == soundId) {
            return voice;
        }
    }
    return nullptr;
}

bool Audio_IsGroupSilent(int32_t groupId)
{
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (!voice->Active || voice->SoundId < 0 || voice->SoundId >= KVAL_BUFFER_SOUND_BASE) {
            continue;
        }
        const SoundAsset* sound = voice->Sound();
        if (sound && sound->GroupId == groupId) {
            return false;
        }
    }
    // A stopped voice's task may still read the group's data, which the engine frees next.
    AudioEngine* engine = KVAL_State().Engine;
    return !engine || !engine->GetDecoder().HasTaskForGroup(groupId);
}

AudioEmitter* Audio_FindEmitterSlot(int32_t index)
{
    const std::vector<AudioEmitter*>& emitters = KVAL_State().Emitters;
    return index >= 0 && size_t(index) < emitters.size() ? emitters[size_t(index)] : nullptr;
}

AudioEmitter* Audio_FindEmitter(int32_t index)
{
    AudioEmitter* emitter = Audio_FindEmitterSlot(index);
    return emitter && emitter->Active ? emitter : nullptr;
}

bool Audio_IsGroupLoaded(int32_t groupId)
{
    if (groupId == 0) {
        return true;
    }
    AudioGroupManager* groups = KVAL_State().Groups;
    return groups && groups->IsLoaded(groupId);
}

const char* Audio_GetSoundName(int32_t index)
{
    const std::vector<SoundAsset*>& sounds = KVAL_State().SoundTables[0];
    if (index < 0 || size_t(index) >= sounds.size() || !sounds[size_t(index)]) {
        return nullptr;
    }
    const std::string& name = sounds[size_t(index)]->Name;
    return name.empty() ? nullptr : name.c_str();
}

bool Audio_FreeBufferSound(int32_t handle, int32_t* engineBufferId)
{
    std::vector<SoundAsset*>& sounds = KVAL_State().SoundTables[1];
    const int32_t slot = handle - KVAL_BUFFER_SOUND_BASE;
    if (slot < 0 || slot >= KVAL_HANDLE_SPAN || size_t(slot) >= sounds.size() || !sounds[size_t(slot)]) {
        return false;
    }
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (voice->SoundId == handle) {
            Audio_StopSoundNoise(voice, true);
        }
    }
    SoundAsset* sound = sounds[size_t(slot)];
    *engineBufferId = sound->EngineBufferId;
    delete sound;
    sounds[size_t(slot)] = nullptr;
    return true;
}

namespace {

// The first buffer sound, in handle order, that plays the device buffer; -1 for none.
int32_t BufferSoundOf(uint32_t bufferName)
{
    const std::vector<SoundAsset*>& sounds = KVAL_State().SoundTables[1];
    for (size_t slot = 0; slot < sounds.size(); ++slot) {
        if (sounds[slot] && sounds[slot]->BufferName == int32_t(bufferName)) {
            return KVAL_BUFFER_SOUND_BASE + int32_t(slot);
        }
    }
    return -1;
}

}  // namespace

void Audio_ReportQueueBuffers(AudioNoise* voice, int32_t queueId, bool freed)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!voice || !context) {
        return;
    }
    // The context mutex is re-entrant: the stops and frees inside take it again.
    KVALScopedLock lock(context->Lock);
    std::deque<uint32_t>& finished = context->FinishedBuffers[voice->SourceName()];
    while (!finished.empty()) {
        const uint32_t name = finished.front();
        int32_t engineBufferId = -1;
        const int32_t handle = BufferSoundOf(name);
        if (handle >= 0) {
            Audio_FreeBufferSound(handle, &engineBufferId);
        }
        if (KVAL_IsQueueHandle(voice->SoundId)) {
            const SoundAsset* queue = Audio_FindSoundAsset(voice->SoundId);
            if (queue && queue->QueueEvents) {
                KVAL_State().QueueEvents.push_back({queueId, engineBufferId, freed});
            }
        }
        finished.pop_front();
    }
}

void Audio_ReleaseStoppedVoices()
{
    // Reused from tick to tick (the tick runs on one thread): the states are read inside one lock.
    static std::vector<AudioNoise*> active;
    static std::vector<uint32_t> names;
    static std::vector<int32_t> states;
    active.clear();
    names.clear();
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (voice->Active) {
            active.push_back(voice);
            names.push_back(voice->SourceName());
        }
    }
    states.assign(active.size(), 0);
    kvalGetSourceStatev(int32_t(names.size()), names.data(), states.data());
    // Once per pass: the device keeps the last error until it is read.
    KVAL_CHECK_AL_ERROR("Getting source state");
    for (size_t i = 0; i < active.size(); ++i) {
        if (uint32_t(states[i]) == AL_STOPPED) {
            active[i]->Stopping = false;
            active[i]->Release();
        }
    }
}

int64_t Audio_NowNanoseconds() { return KVAL_NowNanoseconds(); }
