// Voices: configuration from a play request, combined gain and pitch, loop points, and the voice
// operations (choice, start, stop, pause, resume, state).
#include "KVAL/src/Audio_Noise.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/AudioPlayRequest.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/DecodeTask.h"
#include "KVAL/src/DecodeTaskManager.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <memory>

namespace {

// Sets the context's listener mask, which a source takes when it starts playing.
void UseListenerMask(uint32_t mask)
{
    // The mask belongs to the context and not to a source, so the last value set before a play
    // call is the one that counts. Without a current context the call does nothing.
    if (ALCcontext* context = KVAL_State().CurrentContext) {
        KVAL_MutexLock(&context->Lock);
        context->PlayListenerMask = mask;
        KVAL_MutexUnlock(&context->Lock);
    }
}

int32_t SourceInt(uint32_t source, uint32_t parameter, const char* what)
{
    int32_t value = 0;
    kvalGetSourcei(source, parameter, &value);
    KVAL_CHECK_AL_ERROR(what);
    return value;
}

// Messages are addressed by VoiceId, not by slot. Init draws a new id for each play, so a message
// for an earlier sound on the same voice carries the earlier id. Without an engine the message is
// dropped.
void PostToTask(const AudioNoise* voice, int32_t kind, double value)
{
    if (AudioEngine* engine = KVAL_State().Engine) {
        engine->GetDecoder().PostMessage(voice->VoiceId, {kind, value});
    }
}

// The streamed rule: a voice fed by a decoding task only gives way to a request that is itself streamed.
bool MayTake(const AudioNoise* voice, bool streamedRequest, float priority)
{
    if (voice->Streamed && !streamedRequest) {
        return false;
    }
    // Equal priority is not enough: a request at 5 may take a voice at 4 but not one at 5.
    return voice->Priority < priority;
}

// Picks the lowest-priority voice that MayTake allows. With voices at 3, 1 and 1 and a request at
// 2, the first is too high, the second becomes the candidate and the third only ties, so the
// second is taken. Returns null when no voice qualifies.
AudioNoise* StealVoice(float priority, bool streamedRequest)
{
    AudioNoise* candidate = nullptr;
    for (AudioNoise* voice : KVAL_State().Voices) {
        // Strictly lower only: the earliest slot keeps a tie.
        if (MayTake(voice, streamedRequest, priority) && (!candidate || voice->Priority < candidate->Priority)) {
            candidate = voice;
        }
    }
    if (candidate) {
        // The stop is immediate, without a fade, because the caller reconfigures this voice's
        // source right away.
        Audio_StopSoundNoise(candidate, true);
    }
    return candidate;
}

}  // namespace

AudioNoise::AudioNoise() : ListenerMask(KVAL_State().DefaultListenerMask) {}

uint32_t AudioNoise::SourceName() const
{
    const std::vector<uint32_t>& names = KVAL_State().SourceNames;
    // Gives 0 when the voice has no slot yet or its slot lies outside the generated sources.
    return SourceIndex >= 0 && size_t(SourceIndex) < names.size() ? names[size_t(SourceIndex)] : 0;
}

SoundAsset* AudioNoise::Sound() const { return Audio_FindSoundAsset(SoundId); }

// Leaves the source itself alone, so callers must have stopped it or seen it stopped:
// Audio_StopSoundNoise does the first, Audio_ReleaseStoppedVoices the second.
void AudioNoise::Release()
{
    Active = false;
    if (Emitter) {
        Emitter->RemoveVoice(this);
    }
}

// Copies the request into the voice before ConfigureSource runs, because the gain, pitch, offset
// and bus getters used there read SoundId, Emitter and the other fields set here.
void AudioNoise::Init(const AudioPlayRequest& request)
{
    Stopping = false;
    // The new id makes handles from the voice's previous play stale: Audio_FindNoiseById no longer
    // matches them.
    VoiceId = KVAL_NextInstanceId();
    SoundId = request.SoundId;
    Priority = request.Priority;
    StartOffset = request.StartOffset;
    Pitch = request.Pitch;
    ListenerMask = request.ListenerMask;
    Emitter = request.Emitter;
    // A queue plays its buffers in turn, so a loop request for one is ignored.
    Loop = request.Loop && !KVAL_IsQueueHandle(request.SoundId);
    Gain.Init(request.Gain);
    // The loop points come from the sound, not the request; a loop end of 0 means the end of the
    // sound, as GetEffectiveLoopEnd shows.
    LoopStart = request.Sound ? request.Sound->LoopStart : 0.0;
    LoopEnd = request.Sound ? request.Sound->LoopEnd : 0.0;
    if (request.Placement == kPlaceOnEmitter && Emitter) {
        Emitter->AddVoice(this);
    }
    ConfigureSource(request);
}

// Sources are reused from sound to sound, so settings left by the last one have to be overwritten.
// The source kind is set first, then what all kinds share, then the placement.
void AudioNoise::ConfigureSource(const AudioPlayRequest& request)
{
    const uint32_t source = SourceName();
    SoundAsset* sound = request.Sound;
    const bool queue = KVAL_IsQueueHandle(request.SoundId);
    bool notifications = false;
    if (sound && sound->IsStreamedOrCompressed()) {
        kvalSourcei(source, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
        KVAL_CHECK_AL_ERROR("Setting source type");
        kvalSourcei(source, AL_LOOPING, 0);  // the decoding task loops
        KVAL_CHECK_AL_ERROR("Setting source loop state");
        // Detaches the buffer that an earlier static sound may have left on this source.
        kvalSourcei(source, AL_BUFFER, 0);
        KVAL_CHECK_AL_ERROR("Setting source buffer");
    } else if (queue) {
        // AL_BUFFER is not touched here, since setting it would replace the buffers already queued
        // on the source.
        kvalSourcei(source, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
        KVAL_CHECK_AL_ERROR("Setting source type");
        notifications = true;
    } else {
        kvalSourcei(source, AL_SOURCE_TYPE, int32_t(AL_STATIC));
        KVAL_CHECK_AL_ERROR("Setting source type");
        // The buffer is attached before the offset and the loop points, which are positions within
        // it.
        kvalSourcei(source, AL_BUFFER, sound ? sound->BufferName : 0);
        KVAL_CHECK_AL_ERROR("Setting source buffer");
        kvalSourcef(source, AL_SEC_OFFSET, GetStartOffset());
        KVAL_CHECK_AL_ERROR("Setting source offset");
        kvalSourcei(source, AL_LOOPING, request.Loop ? 1 : 0);
        KVAL_CHECK_AL_ERROR("Setting source loop state");
        kvalSourced(source, AL_LOOP_START, LoopStart);
        KVAL_CHECK_AL_ERROR("Setting source loop start");
        kvalSourced(source, AL_LOOP_END, LoopEnd);
        KVAL_CHECK_AL_ERROR("Setting source loop end");
    }
    kvalSourcei(source, AL_BUFFER_NOTIFICATIONS, notifications ? 1 : 0);
    KVAL_CHECK_AL_ERROR("Setting buffer notifications");
    kvalSourcef(source, AL_GAIN, GetGain());
    KVAL_CHECK_AL_ERROR("Setting source gain");
    kvalSourcef(source, AL_PITCH, GetPitch());
    KVAL_CHECK_AL_ERROR("Setting source pitch");
    kvalSourcePtr(source, AL_SOURCE_BUS, GetBus());
    KVAL_CHECK_AL_ERROR("Setting source bus");
    // The static and streamed branches of Audio_StartSoundNoise play without setting the mask
    // again, so they depend on this call.
    UseListenerMask(ListenerMask);

    if (request.Placement == kPlaceNone) {
        kvalSourcef(source, AL_MAX_DISTANCE, kUnplacedMaxDistance);
        KVAL_CHECK_AL_ERROR("Setting source max distance");
        // Relative to the listener at distance zero, the source moves along with the listener and
        // its position gives it no direction.
        kvalSourcei(source, AL_SOURCE_RELATIVE, 1);
        KVAL_CHECK_AL_ERROR("Setting source relativity");
        kvalSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        KVAL_CHECK_AL_ERROR("Setting source position");
        kvalSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        KVAL_CHECK_AL_ERROR("Setting source velocity");
        // Without a model the source plays at full gain: a previous placement's linear model would
        // otherwise scale it by its old reference distance.
        kvalSourcei(source, AL_DISTANCE_MODEL, int32_t(AL_NONE));
        KVAL_CHECK_AL_ERROR("Setting source distance model");
        return;
    }
    const bool onEmitter = request.Placement == kPlaceOnEmitter && Emitter;
    if (request.Placement != kPlaceAt && !onEmitter) {
        return;
    }
    const float maxDistance = onEmitter ? Emitter->MaxDistance : request.MaxDistance;
    // On an emitter, the emitter's own position, velocity and falloff values replace those in the
    // request. A sound placed at a point uses the request's values and a velocity of zero.
    const float* position = onEmitter ? Emitter->Position : nullptr;
    const float zero[3] = {};
    const float at[3] = {request.X, request.Y, request.Z};
    const float* velocity = onEmitter ? Emitter->Velocity : zero;
    kvalSourcef(source, AL_MAX_DISTANCE, maxDistance);
    KVAL_CHECK_AL_ERROR("Setting source max distance");
    kvalSourcei(source, AL_SOURCE_RELATIVE, 0);
    KVAL_CHECK_AL_ERROR("Setting source relativity");
    position = position ? position : at;
    kvalSource3f(source, AL_POSITION, position[0], position[1], position[2]);
    KVAL_CHECK_AL_ERROR("Setting source position");
    kvalSource3f(source, AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    KVAL_CHECK_AL_ERROR("Setting source velocity");
    kvalSourcef(source, AL_REFERENCE_DISTANCE, onEmitter ? Emitter->ReferenceDistance : request.ReferenceDistance);
    KVAL_CHECK_AL_ERROR("Setting source reference distance");
    kvalSourcef(source, AL_ROLLOFF_FACTOR, onEmitter ? Emitter->FalloffFactor : request.FalloffFactor);
    KVAL_CHECK_AL_ERROR("Setting source rolloff factor");
    kvalSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffModelAL());
    KVAL_CHECK_AL_ERROR("Setting source distance model");
}

// Multiplies the current gains of the voice, its sound, the sound's group and the emitter; a
// missing one is left out, which counts as 1. For example, voice 0.5, sound 0.8, group 1 and
// emitter 0.5 give 0.2.
float AudioNoise::GetGain() const
{
    float gain = Gain.Get();
    if (const SoundAsset* sound = Sound()) {
        gain *= sound->Gain.Get();
        if (AudioGroupManager* groups = KVAL_State().Groups) {
            if (AudioGroup* group = groups->Find(sound->GroupId)) {
                gain *= group->Gain.Get();
            }
        }
    }
    if (Emitter) {
        gain *= Emitter->Gain.Get();
    }
    return gain;
}

float AudioNoise::GetPitch() const
{
    const SoundAsset* sound = Sound();
    // The product is clipped as a whole, not factor by factor: a sound at 2, a voice at 0.5 and an
    // emitter at 1 give 1, and nothing is clipped.
    const float product = (sound ? sound->Pitch : 1.0f) * Pitch * (Emitter ? Emitter->Pitch : 1.0f);
    // The sound decides: the voice's own flag still tells of its previous sound while it is configured.
    const float limit = sound && sound->IsStreamedOrCompressed() ? kMaxStreamedPitch : kMaxPitch;
    float pitch = product;
    if (pitch < kMinPitch) {
        pitch = kMinPitch;
    } else if (pitch > limit) {
        pitch = limit;
    }
    if (pitch != product) {
        KVAL_Log(KVAL_LOG_WARNING, "Warning: Source pitch was clipped to %f\n", double(pitch));
        // Adds the note only when the streamed ceiling did the clipping, not when the pitch was
        // raised to the minimum.
        if (pitch == kMaxStreamedPitch && limit == kMaxStreamedPitch) {
            KVAL_Log(KVAL_LOG_INFO, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
        }
    }
    return pitch;
}

float AudioNoise::GetStartOffset() const
{
    // Exactly -1 stands for "not given", the default in a request. Any other value, 0 included,
    // overrides the sound's default offset.
    if (StartOffset != -1.0f) {
        return StartOffset;
    }
    const SoundAsset* sound = Sound();
    return sound ? sound->DefaultOffset : 0.0f;
}

MixBus* AudioNoise::GetBus() const
{
    if (Emitter) {
        return Emitter->GetBus();
    }
    BusGraph* graph = KVAL_State().Mixer;
    return graph ? graph->GetMainBus() : nullptr;
}

void AudioNoise::SetGain(float gain, double milliseconds)
{
    gain = KVAL_AtLeast(gain, 0.0f);
    // A zero duration takes effect here and now. Any other duration only gives Gain a target, and
    // the source is not touched in this call.
    if (milliseconds == 0.0) {
        Gain.Init(gain);
        if (IsLive()) {
            // The source gets the full product from GetGain, since the bare voice gain would drop
            // the sound, group and emitter factors.
            kvalSourcef(SourceName(), AL_GAIN, GetGain());
            KVAL_CHECK_AL_ERROR("Setting source gain");
        }
        return;
    }
    Gain.SetTarget(gain, milliseconds);
}

// Turns the stored loop end into a real position: with LoopEnd 0 and a sound of 8 seconds it gives
// 8. Without a sound it gives 0.
double AudioNoise::GetEffectiveLoopEnd() const
{
    if (LoopEnd > 0.0) {
        return LoopEnd;
    }
    const SoundAsset* sound = Sound();
    return sound ? sound->Duration : 0.0;
}

void AudioNoise::SetLoopStart(double seconds)
{
    if (!IsLive()) {
        return;
    }
    if (seconds < 0.0) {
        KVAL_Log(KVAL_LOG_WARNING, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0,
                 seconds);
        seconds = 0.0;
    } else {
        // The start may equal the end but not pass it: with an effective end of 8, a start of 10
        // becomes 8.
        const double end = GetEffectiveLoopEnd();
        if (seconds > end) {
            KVAL_Log(KVAL_LOG_WARNING,
                     "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                     seconds, end, end);
            seconds = end;
        }
    }
    LoopStart = seconds;
    // A streamed source has looping switched off and its decoding task does the looping, so the
    // new point goes to the task. Other sources take it directly.
    if (Streamed) {
        PostToTask(this, kDecodeLoopStart, seconds);
    } else {
        kvalSourced(SourceName(), AL_LOOP_START, seconds);
        KVAL_CHECK_AL_ERROR("Setting source loop start");
    }
}

void AudioNoise::SetLoopEnd(double seconds)
{
    if (!IsLive()) {
        return;
    }
    // An end of 0 means the end of the sound and must not be raised to the loop start. With
    // LoopStart 2, an end of 1 becomes 2, 0 stays 0, and -1 is checked against 0 and becomes 0.
    const double bound = seconds > 0.0 ? LoopStart : 0.0;
    const SoundAsset* sound = Sound();
    const double duration = sound ? sound->Duration : 0.0;
    if (seconds < bound) {
        KVAL_Log(KVAL_LOG_WARNING,
                 "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n",
                 seconds, bound, LoopStart);
        seconds = bound;
    } else if (seconds > duration) {
        KVAL_Log(KVAL_LOG_WARNING,
                 "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", seconds,
                 duration);
        seconds = duration;
    }
    LoopEnd = seconds;
    if (Streamed) {
        PostToTask(this, kDecodeLoopEnd, seconds);
    } else {
        kvalSourced(SourceName(), AL_LOOP_END, seconds);
        KVAL_CHECK_AL_ERROR("Setting source loop end");
    }
}

void AudioNoise::SetLoopState(bool loop)
{
    if (!IsLive()) {
        return;
    }
    Loop = loop;
    if (Streamed) {
        PostToTask(this, kDecodeLoopState, loop ? 1.0 : 0.0);
    } else {
        kvalSourcei(SourceName(), AL_LOOPING, loop ? 1 : 0);
        KVAL_CHECK_AL_ERROR("Setting source loop state");
    }
}

double AudioNoise::GetLoopStart() const { return IsLive() ? LoopStart : 0.0; }
double AudioNoise::GetLoopEnd() const { return IsLive() ? LoopEnd : 0.0; }
bool AudioNoise::GetLoopState() const { return IsLive() && Loop; }

// Tries in turn the queue's own voice, an idle voice, a new voice below the limit, and last a
// voice of lower priority. The result still carries the values of its previous sound until Init
// runs; null means the sound cannot play.
AudioNoise* Audio_GetSoundSourceToPlay(int32_t soundId, float priority)
{
    SoundAsset* sound = Audio_FindSoundAsset(soundId);
    if (!sound) {
        return nullptr;
    }
    const bool streamedRequest = sound->IsStreamedOrCompressed();
    if (KVAL_IsQueueHandle(soundId)) {
        // The queue's buffers wait on the source of the voice already bound to it, so that voice
        // must be reused, whatever the limit or the priorities say.
        if (AudioNoise* voice = Audio_FindNoiseForSound(soundId)) {
            if (Audio_NoiseIsPlaying(voice)) {
                KVAL_LogError("Error: Can only play one instance of each audio queue\n");
                return nullptr;
            }
            return voice;
        }
    }
    KVALState& state = KVAL_State();
    for (AudioNoise* voice : state.Voices) {
        // A queue's voice stays busy while its source holds queued buffers.
        const bool busy = KVAL_IsQueueHandle(voice->SoundId) &&
                          SourceInt(voice->SourceName(), AL_BUFFERS_QUEUED, "Getting buffers queued") > 0;
        // A fading voice is still Active, and an idle queue voice may hold buffers that have yet
        // to play; neither may be handed out as free.
        if (!busy && !voice->Active && !voice->Stopping) {
            return voice;
        }
    }
    const uint64_t limit = state.Engine ? state.Engine->GetVoiceLimit() : kDefaultVoiceLimit;
    // Slots are only ever appended here, so SourceIndex equals the voice's place in Voices. With a
    // limit of 128 and 127 voices, the new one gets index 127 and the next request has to find an
    // idle voice or steal one.
    if (state.Voices.size() < limit) {
        auto* voice = new AudioNoise();
        voice->SourceIndex = int32_t(state.Voices.size());
        state.Voices.push_back(voice);
        return voice;
    }
    return StealVoice(priority, streamedRequest);
}

// Checks the request, takes a voice, configures it and starts it. Returns the new voice id, or -1
// if any of these steps fails.
int32_t Audio_PlaySoundInternal(const AudioPlayRequest& request)
{
    if (request.IsInvalid()) {
        return -1;
    }
    AudioNoise* voice = Audio_GetSoundSourceToPlay(request.SoundId, request.Priority);
    if (!voice) {
        return -1;
    }
    // Must run before Init overwrites SoundId. It cuts the link from the queue that last used this
    // voice, so that queue does not go on pointing at a voice that now plays something else.
    if (KVAL_IsQueueHandle(voice->SoundId) && voice->SoundId != request.SoundId) {
        SoundAsset* previous = Audio_FindSoundAsset(voice->SoundId);
        if (previous && previous->CurrentVoice == voice) {
            previous->CurrentVoice = nullptr;
        }
    }
    voice->Init(request);
    // The record exists before the source plays: a sound shorter than a block can end in the next pass.
    PlaybackEndTracker* tracker = KVAL_State().EndTracker;
    const bool tracked = tracker && !KVAL_IsQueueHandle(request.SoundId);
    if (tracked) {
        tracker->Register(voice->SourceIndex, voice->VoiceId, request.SoundId);
    }
    if (!Audio_StartSoundNoise(request.Sound, voice)) {
        if (tracked) {
            // A voice that never started will not end either, so its record is taken back.
            tracker->Drop(voice->SourceIndex, voice->VoiceId);
        }
        return -1;
    }
    return voice->VoiceId;
}

// Expects a voice that Init has configured and a sound that is not null, which IsInvalid ensures
// for play requests. Queues, streamed sounds and static buffers each have their own condition for
// starting.
bool Audio_StartSoundNoise(SoundAsset* sound, AudioNoise* voice)
{
    const uint32_t source = voice->SourceName();
    const bool streamed = sound->IsStreamedOrCompressed();
    bool started = false;
    if (KVAL_IsQueueHandle(voice->SoundId)) {
        // The queued count includes buffers already played, so the difference is what remains: 3
        // queued and 1 processed leave 2 to play, while 3 and 3 leave nothing and the start fails.
        const int32_t waiting = SourceInt(source, AL_BUFFERS_QUEUED, "Getting buffers queued") -
                                SourceInt(source, AL_BUFFERS_PROCESSED, "Getting buffers processed");
        if (waiting > 0) {
            UseListenerMask(voice->ListenerMask);
            kvalSourcePlay(source);
            KVAL_CHECK_AL_ERROR("Playing source");
            started = true;
        } else {
            KVAL_LogError("Error: Audio queue has no queued buffers\n");
        }
    } else if (streamed) {
        AudioEngine* engine = KVAL_State().Engine;
        if (engine) {
            // The decoder takes ownership of the task. Without an engine there is nothing to feed
            // the source, and the start fails.
            engine->GetDecoder().Submit(std::make_unique<DecodeTask>(sound, voice));
            kvalSourcePlay(source);
            KVAL_CHECK_AL_ERROR("Playing source");
            started = true;
        }
    } else if (sound->BufferName > 0) {
        kvalBufferSetName(uint32_t(sound->BufferName), sound->Name.c_str());
        KVAL_CHECK_AL_ERROR("Setting source buffer name");
        kvalSourcePlay(source);
        KVAL_CHECK_AL_ERROR("Playing source");
        started = true;
    }
    if (!started) {
        // Undoes the AddVoice from Init, so that a voice that failed to start does not stay listed
        // on its emitter.
        if (voice->Emitter) {
            voice->Emitter->RemoveVoice(voice);
        }
        voice->Emitter = nullptr;
        return false;
    }
    // Set only on success. Until this point Streamed still describes the voice's previous sound,
    // which is why GetPitch asks the sound instead.
    voice->Streamed = streamed;
    voice->Active = true;
    return true;
}

void Audio_StopSoundNoise(AudioNoise* voice, bool immediate)
{
    if (!voice) {
        return;
    }
    const bool queue = KVAL_IsQueueHandle(voice->SoundId);
    // An inactive queue voice can still be stopped because its source may hold buffers. A voice
    // that is already fading accepts only an immediate stop.
    if ((!voice->Active && !queue) || (voice->Stopping && !immediate)) {
        return;
    }
    // An immediate stop during a fade skips this block, since the first stop has already marked
    // the tracker and told the decoding task.
    if (!voice->Stopping) {
        if (!queue) {
            if (PlaybackEndTracker* tracker = KVAL_State().EndTracker) {
                tracker->MarkStopped(voice->SourceIndex);
            }
        }
        if (voice->Streamed) {
            PostToTask(voice, kDecodeStop, 1.0);
        }
    }
    const uint32_t source = voice->SourceName();
    if (immediate) {
        kvalSourceStop(source);
        KVAL_CHECK_AL_ERROR("Stopping source");
    } else {
        // Starts as true, so if the fade call leaves it unwritten the voice is released at once
        // and does not wait for a fade.
        bool stoppedNow = true;
        kvalSourceStopFade(source, &stoppedNow);
        KVAL_CHECK_AL_ERROR("Fading source");
        if (!stoppedNow) {
            // The voice stays Active while it fades, so the search for an idle voice passes it
            // over. Once the source reports AL_STOPPED, Audio_ReleaseStoppedVoices clears Stopping
            // and releases it.
            voice->Stopping = true;
            // From here on StealVoice weighs the fading voice by this value and not by its old
            // priority.
            voice->Priority = kStoppingPriority;
            return;
        }
    }
    voice->Stopping = false;
    voice->Release();
}

void Audio_PauseSoundNoise(AudioNoise* voice)
{
    // Active stays set during a pause, so the voice keeps its slot and its emitter. A fading voice
    // is left to finish.
    if (voice && voice->Active && !voice->Stopping) {
        kvalSourcePause(voice->SourceName());
        KVAL_CHECK_AL_ERROR("Pausing source");
    }
}

void Audio_ResumeSoundNoise(AudioNoise* voice)
{
    if (voice && voice->Active && !voice->Stopping) {
        // Other sounds may have changed the context's mask since this voice started, so it is set
        // again before the play call.
        UseListenerMask(voice->ListenerMask);
        kvalSourcePlay(voice->SourceName());
        KVAL_CHECK_AL_ERROR("Getting source state");
    }
}

bool Audio_NoiseIsPlaying(const AudioNoise* voice)
{
    if (!voice || !voice->Active) {
        return false;
    }
    const uint32_t state = uint32_t(SourceInt(voice->SourceName(), AL_SOURCE_STATE, "Getting source state"));
    // Paused and pending sources count as playing too, so Audio_GetSoundSourceToPlay also refuses
    // a second start of a paused queue.
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_PENDING;
}

bool Audio_NoiseIsPaused(const AudioNoise* voice)
{
    if (!voice || !voice->Active) {
        return false;
    }
    const uint32_t source = voice->SourceName();
    const uint32_t state = uint32_t(SourceInt(source, AL_SOURCE_STATE, "Getting source state"));
    if (state == AL_PAUSED) {
        return true;
    }
    // A pending source has not reached its next state yet, so the state it is waiting to take
    // decides: it counts as paused only if that is AL_PAUSED.
    return state == AL_PENDING &&
           uint32_t(SourceInt(source, AL_PENDING_STATE, "Getting source pending state")) == AL_PAUSED;
}
