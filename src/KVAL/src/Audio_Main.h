// The audio library's engine record (voice limit, stream queue pool, decoding workers, sync-group
// slots, availability), the falloff models, the source table and the lookups of sounds, voices and
// emitters.
#pragma once

#include "KVAL/src/BufferQueuePool.h"

#include <cstdint>
#include <memory>
#include <vector>

class AudioEmitter;
class AudioNoise;
class DecodeTaskManager;
class SoundAsset;
class SyncGroup;

// Voices the pool may hold when the engine is made.
constexpr uint64_t kDefaultVoiceLimit = 128;

class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    uint64_t GetVoiceLimit() const { return m_VoiceLimit; }
    // Also sizes the stream queue pool (AudioEngine_QueuePoolSize).
    void SetVoiceLimit(uint64_t limit);
    BufferQueuePool& GetQueuePool() { return m_QueuePool; }
    DecodeTaskManager& GetDecoder() { return *m_Decoder; }
    // Freed groups leave null slots that the next creation reuses.
    std::vector<SyncGroup*>& GetSyncGroups() { return m_SyncGroups; }
    bool IsAvailable() const { return m_Available != 0; }
    void SetAvailable(bool available) { m_Available = available ? 1 : 0; }

private:
    uint64_t m_VoiceLimit = kDefaultVoiceLimit;
    BufferQueuePool m_QueuePool;
    std::unique_ptr<DecodeTaskManager> m_Decoder;
    std::vector<SyncGroup*> m_SyncGroups;
    uint32_t m_Available = 1;
};

// Stream queues for a voice limit: all of them below 32, 32 up to 63, half from 64 on.
size_t AudioEngine_QueuePoolSize(uint64_t voiceLimit);

// The device layer's distance model of the engine's falloff model; -1 (logged) for an unknown one.
int32_t Audio_GetFalloffModelAL();

// One source per voice slot ("Generating sources"); Audio_DeleteSources frees them ("Deleting sources").
void Audio_CreateSources(int32_t count);
void Audio_DeleteSources();

// A sound record by handle: buffer sounds, queues and streams by their base, assets below 100000;
// voice handles (400000 and up) and negative ones find none.
SoundAsset* Audio_FindSoundAsset(int32_t id);
// The first voice in slot order that is active, not stopping and has the id.
AudioNoise* Audio_FindNoiseById(int32_t voiceId);
// The first voice in slot order that is not stopping and plays the sound, active or not.
AudioNoise* Audio_FindNoiseForSound(int32_t soundId);
// No active voice plays an asset of the group, and no decoding task made for one is alive.
bool Audio_IsGroupSilent(int32_t groupId);
// The active emitter registered under index; none for -1, unknown or inactive ones.
AudioEmitter* Audio_FindEmitter(int32_t index);
// The emitter in the table slot, active or not; none outside the table.
AudioEmitter* Audio_FindEmitterSlot(int32_t index);
// Group 0 always; any other once its group manager reports it loaded.
bool Audio_IsGroupLoaded(int32_t groupId);
// A sound asset's name; none for an unknown index or an empty name.
const char* Audio_GetSoundName(int32_t index);
// Stops every voice of the buffer sound at once, gives its engine buffer id, frees it and empties its
// slot; false for a handle that names no buffer sound.
bool Audio_FreeBufferSound(int32_t handle, int32_t* engineBufferId);
// The buffers the voice's source finished, oldest first, under the context lock: each frees the buffer
// sound that plays it and, for a queue that reports events, queues {queue, engine buffer id, freed}.
void Audio_ReportQueueBuffers(AudioNoise* voice, int32_t queueId, bool freed);
// The tick's voice pass: an active voice whose source stopped becomes idle and leaves its emitter.
void Audio_ReleaseStoppedVoices();
// The monotonic clock of the tick, the ramps and the mixer's start delay.
int64_t Audio_NowNanoseconds();
