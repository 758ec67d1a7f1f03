// The sound and voice operations of the library's face.
#include "KVAL/src/KVAL_Sound.h"

#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/DecodeTask.h"
#include "KVAL/src/DecodeTaskManager.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/SyncGroup.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <limits>
#include <string>
#include <vector>

namespace {

// The smallest pitch a caller may set: the smallest positive normal single-precision value.
constexpr float kMinSetPitch = std::numeric_limits<float>::min();

// Turns each handle into an asset or a voice and reads or changes it, returning a result code and
// passing values back through out pointers. Numbers from KVAL_INSTANCE_BASE up are voices, lower
// ones assets or queues. Changes to an asset fan out over the voices in the shared state whose
// SoundId matches, and from there to their sources. Settings are stored in the record first and
// sent to the source afterwards, because the sent value is computed from the records.
bool IsInstance(int32_t h) { return h >= KVAL_INSTANCE_BASE; }
// A voice being stopped can still be Active, so both flags are needed to leave it out of
// asset-wide answers and updates.
bool IsLive(const AudioNoise* voice) { return voice->Active && !voice->Stopping; }

int NoAsset() { return KVAL_Fail(KVALMessage::NoAsset); }
int NoInstance() { return KVAL_Fail(KVALMessage::NoInstance); }

// Calls act(voice) for every voice whose asset handle is h.
template <typename Act>
void ForVoicesOf(int32_t h, Act act)
{
    // Matches on SoundId alone; a callback that needs a live voice has to test for that itself, as
    // the gain and pitch setters do.
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (voice->SoundId == h) {
            act(voice);
        }
    }
}

// Whether any live voice of the asset passes test.
template <typename Test>
bool AnyLiveVoiceOf(int32_t h, Test test)
{
    bool any = false;
    // After the first hit the short circuit skips the test, though the loop still walks the
    // remaining voices.
    ForVoicesOf(h, [&](AudioNoise* voice) { any = any || (IsLive(voice) && test(voice)); });
    return any;
}

// An asset handle: act on every voice of it; an instance handle: on its voice (6 without one).
int ActOnHandle(int32_t h, void (*act)(AudioNoise*))
{
    if (!IsInstance(h)) {
        // The asset itself is not looked up, so an unknown asset or one without voices is a
        // successful no-op.
        ForVoicesOf(h, act);
        return KVAL_RESULT_OK;
    }
    AudioNoise* voice = Audio_FindNoiseById(h);
    if (!voice) {
        return NoInstance();
    }
    act(voice);
    return KVAL_RESULT_OK;
}

// The voice of an instance handle and its asset: 6 without the voice, 1 without the asset.
int FindVoiceAndSound(int32_t h, AudioNoise** voice, SoundAsset** sound)
{
    *voice = Audio_FindNoiseById(h);
    // Returning here leaves *sound unwritten, so callers must check the code before they use it.
    if (!*voice) {
        return NoInstance();
    }
    *sound = (*voice)->Sound();
    return *sound ? KVAL_RESULT_OK : KVAL_Fail(KVALMessage::InstanceWithoutAsset);
}

// Reads a value of the asset (5) or of the voice (6).
template <typename Value, typename OfSound, typename OfVoice>
int ReadValue(int32_t h, Value* out, OfSound ofSound, OfVoice ofVoice)
{
    // Tested before the handle, so a null out wins over an unknown handle. On the later failures
    // *out keeps its old value.
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    if (!IsInstance(h)) {
        const SoundAsset* sound = Audio_FindSoundAsset(h);
        if (!sound) {
            return NoAsset();
        }
        *out = ofSound(sound);
        return KVAL_RESULT_OK;
    }
    const AudioNoise* voice = Audio_FindNoiseById(h);
    if (!voice) {
        return NoInstance();
    }
    *out = ofVoice(voice);
    return KVAL_RESULT_OK;
}

// Sends the result of GetPitch(), not the bare Pitch field, so a new pitch must be stored in the
// voice or asset before this runs.
void SetSourcePitch(AudioNoise* voice)
{
    kvalSourcef(voice->SourceName(), AL_PITCH, voice->GetPitch());
    KVAL_CHECK_AL_ERROR("Setting source pitch");
}

// The voice whose position a handle reads: the instance, or a queue's first unfinished voice.
AudioNoise* PositionVoice(int32_t h)
{
    if (IsInstance(h)) {
        return Audio_FindNoiseById(h);
    }
    AudioNoise* found = nullptr;
    // Once found is set it is kept, so the first voice in pool order that is not stopping wins.
    ForVoicesOf(h, [&](AudioNoise* voice) { found = found ? found : (voice->Stopping ? nullptr : voice); });
    return found;
}

// Sets a loop point: an asset's (clipped, then given to every voice of it) or a voice's.
template <typename OnSound, typename OnVoice>
int WriteLoop(int32_t h, double seconds, OnSound onSound, OnVoice onVoice)
{
    SoundAsset* sound = nullptr;
    AudioNoise* voice = nullptr;
    if (IsInstance(h)) {
        // KVAL_RESULT_OK is 0, so this branch is taken only on failure.
        if (const int code = FindVoiceAndSound(h, &voice, &sound)) {
            return code;
        }
    } else if (!(sound = Audio_FindSoundAsset(h))) {
        return NoAsset();
    }
    // The IsQueue flag is what catches a voice that plays a queue, since h is then the voice's
    // number and not the queue's.
    if (sound->IsQueue || KVAL_IsQueueHandle(h)) {
        return KVAL_Fail(KVALMessage::QueueCannotLoop);
    }
    // A voice takes the seconds as given: neither the duration test nor the asset's clipping below
    // applies to it.
    if (voice) {
        onVoice(voice, seconds);
        return KVAL_RESULT_OK;
    }
    // Written as a negated comparison so that a NaN duration is refused along with zero and
    // negative ones.
    if (!(sound->Duration > 0.0)) {
        return KVAL_Fail(KVALMessage::AssetWithoutDuration);
    }
    // onSound stores the point and reads it back, so the voices receive the value the asset really
    // holds, not the one requested.
    const double clipped = onSound(sound, seconds);
    ForVoicesOf(h, [&](AudioNoise* each) { onVoice(each, clipped); });
    return KVAL_RESULT_OK;
}

}  // namespace

// An unknown handle is an answer here, not an error. For a voice, existing means playing; the
// lookup result is passed on untested, so Audio_NoiseIsPlaying has to accept null.
int KVAL_SoundExists(int32_t h, bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = IsInstance(h) ? Audio_NoiseIsPlaying(Audio_FindNoiseById(h)) : Audio_FindSoundAsset(h) != nullptr;
    return KVAL_RESULT_OK;
}

// One playing live voice is enough for an asset. An unknown asset matches no voice and so reads as
// false with an OK result.
int KVAL_SoundIsPlaying(int32_t h, bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = IsInstance(h) ? Audio_NoiseIsPlaying(Audio_FindNoiseById(h))
                         : AnyLiveVoiceOf(h, [](const AudioNoise* voice) { return Audio_NoiseIsPlaying(voice); });
    return KVAL_RESULT_OK;
}

// An asset counts as paused as soon as one live voice of it is paused, even while others play on.
// Unlike the playing query, an unknown voice is an error here.
int KVAL_SoundIsPaused(int32_t h, bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    if (!IsInstance(h)) {
        *out = AnyLiveVoiceOf(h, [](const AudioNoise* voice) { return Audio_NoiseIsPaused(voice); });
        return KVAL_RESULT_OK;
    }
    const AudioNoise* voice = Audio_FindNoiseById(h);
    if (!voice) {
        return NoInstance();
    }
    *out = Audio_NoiseIsPaused(voice);
    return KVAL_RESULT_OK;
}

// A voice reports its asset's duration. The stored double is narrowed to float, and the position
// setter compares against this narrowed value.
int KVAL_SoundGetDuration(int32_t h, float* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    SoundAsset* sound = nullptr;
    if (IsInstance(h)) {
        AudioNoise* voice = nullptr;
        if (const int code = FindVoiceAndSound(h, &voice, &sound)) {
            return code;
        }
    } else if (!(sound = Audio_FindSoundAsset(h))) {
        return NoAsset();
    }
    *out = float(sound->Duration);
    return KVAL_RESULT_OK;
}

// The returned pointer refers to the asset's own string, so it is valid only as long as that asset
// lives and its path is unchanged.
int KVAL_SoundGetStreamPath(int32_t h, const char** out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const SoundAsset* sound = Audio_FindSoundAsset(h);
    if (!sound) {
        return NoAsset();
    }
    *out = sound->FilePath.empty() ? nullptr : sound->FilePath.c_str();
    return KVAL_RESULT_OK;
}

// For a voice this is its own Gain value, not the result of GetGain() that the setter sends to the
// source.
int KVAL_SoundGetGain(int32_t h, float* out)
{
    return ReadValue(
        h, out, [](const SoundAsset* sound) { return sound->Gain.Get(); },
        [](const AudioNoise* voice) { return voice->Gain.Get(); });
}

int KVAL_SoundGetPitch(int32_t h, float* out)
{
    return ReadValue(
        h, out, [](const SoundAsset* sound) { return sound->Pitch; },
        [](const AudioNoise* voice) { return voice->Pitch; });
}

int KVAL_SoundGetIdFromVoice(int32_t h, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const AudioNoise* voice = IsInstance(h) ? Audio_FindNoiseById(h) : nullptr;
    if (!voice) {
        return NoInstance();
    }
    *out = voice->SoundId;
    return KVAL_RESULT_OK;
}

int KVAL_SoundGetGroupId(int32_t h, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const SoundAsset* sound = nullptr;
    if (IsInstance(h)) {
        AudioNoise* voice = nullptr;
        SoundAsset* voiceSound = nullptr;
        if (const int code = FindVoiceAndSound(h, &voice, &voiceSound)) {
            return code;
        }
        sound = voiceSound;
    } else if (!(sound = Audio_FindSoundAsset(h))) {
        return NoAsset();
    }
    *out = sound->GroupId;
    return KVAL_RESULT_OK;
}

int KVAL_SoundGetName(int32_t h, const char** out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const std::string* name = nullptr;
    if (IsInstance(h)) {
        const AudioNoise* voice = Audio_FindNoiseById(h);
        if (!voice) {
            return NoInstance();
        }
        // A voice whose asset is gone yields a null name with an OK result, where the duration and
        // group queries report an error.
        const SoundAsset* sound = Audio_FindSoundAsset(voice->SoundId);
        name = sound ? &sound->Name : nullptr;
    } else {
        const std::vector<std::string>& names = KVAL_State().SoundNames;
        // Reads the name table, not the asset record, so a name can be had without an asset. With
        // three names, handle 2 reads the last one, while 3 and -1 give null.
        name = h >= 0 && size_t(h) < names.size() ? &names[size_t(h)] : nullptr;
    }
    *out = name && !name->empty() ? name->c_str() : nullptr;
    return KVAL_RESULT_OK;
}

// A voice reads as false even when its asset is streamed.
int KVAL_SoundGetType(int32_t h, bool* out)
{
    return ReadValue(h, out, [](const SoundAsset* sound) { return sound->Streamed; },
                     [](const AudioNoise*) { return false; });
}

int KVAL_SoundGetListenerMask(int32_t h, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    // No lookup is made, so even an unknown asset handle ends here as OK; callers should set *out
    // beforehand.
    if (!IsInstance(h)) {
        return KVAL_RESULT_OK;
    }
    const AudioNoise* voice = Audio_FindNoiseById(h);
    if (!voice) {
        return NoInstance();
    }
    *out = int32_t(voice->ListenerMask);
    return KVAL_RESULT_OK;
}

int KVAL_AudioGetPlaybackPosition(int32_t h, float* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    // A plain asset has no single playing position, so it answers with its default start offset.
    // Queue handles go on to a voice, and negative handles fall through to the instance error.
    if (h >= 0 && !IsInstance(h) && !KVAL_IsQueueHandle(h)) {
        const SoundAsset* sound = Audio_FindSoundAsset(h);
        if (!sound) {
            return NoAsset();
        }
        *out = sound->DefaultOffset;
        return KVAL_RESULT_OK;
    }
    AudioNoise* voice = h < 0 ? nullptr : PositionVoice(h);
    if (!voice) {
        return NoInstance();
    }
    const SoundAsset* sound = voice->Sound();
    if (!sound) {
        return KVAL_Fail(KVALMessage::InstanceWithoutAsset);
    }
    int32_t state = 0;
    kvalGetSourcei(voice->SourceName(), AL_SOURCE_STATE, &state);
    KVAL_CHECK_AL_ERROR("Getting source state");
    // A pending source is answered from the records: the voice's own start offset, or the asset's
    // default when that field holds the marker -1. An offset of 0 counts as set.
    if (uint32_t(state) == AL_PENDING) {
        *out = voice->StartOffset != -1.0f ? voice->StartOffset : sound->DefaultOffset;
        return KVAL_RESULT_OK;
    }
    kvalGetSourcef(voice->SourceName(), AL_SEC_OFFSET, out);
    KVAL_CHECK_AL_ERROR("Getting source offset");
    return KVAL_RESULT_OK;
}

// The code reports null parameters only; the outcome of the play request itself is carried by
// *out.
int KVAL_SoundPlay(const SoundPlayParams* params, int32_t* out)
{
    if (!params || !out) {
        return KVAL_ErrorNullParameter();
    }
    *out = Audio_PlaySoundInternal(AudioPlayRequest::FromParams(*params));
    return KVAL_RESULT_OK;
}

// Stopping an unknown voice succeeds, unlike pausing or resuming one, so callers may stop a voice
// that has already ended.
int KVAL_SoundStop(int32_t h)
{
    if (!IsInstance(h)) {
        ForVoicesOf(h, [](AudioNoise* voice) { Audio_StopSoundNoise(voice, false); });
    } else if (AudioNoise* voice = Audio_FindNoiseById(h)) {
        Audio_StopSoundNoise(voice, false);
    }
    return KVAL_RESULT_OK;
}

int KVAL_SoundStopAll(bool immediate)
{
    // Inactive voices are passed on too, whereas the pause and resume passes filter on Active.
    for (AudioNoise* voice : KVAL_State().Voices) {
        Audio_StopSoundNoise(voice, immediate);
    }
    return KVAL_RESULT_OK;
}

int KVAL_SoundPause(int32_t h)
{
    return ActOnHandle(h, &Audio_PauseSoundNoise);
}

int KVAL_SoundResume(int32_t h)
{
    return ActOnHandle(h, &Audio_ResumeSoundNoise);
}

int KVAL_SoundPauseAll()
{
    // Sync groups keep a state of their own, so pausing the voices alone would leave a group still
    // reporting Playing.
    SyncGroup_PauseAll();
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (voice->Active) {
            Audio_PauseSoundNoise(voice);
        }
    }
    return KVAL_RESULT_OK;
}

int KVAL_SoundResumeAll()
{
    SyncGroup_ResumeAll();
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (voice->Active) {
            Audio_ResumeSoundNoise(voice);
        }
    }
    return KVAL_RESULT_OK;
}

// Hands out one record per call, so callers repeat it until KVAL_RESULT_NOTHING_PENDING, which is
// also the answer without a tracker. In that case *out is untouched.
int KVAL_PopPlaybackEnded(KVALPlaybackEnded* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    PlaybackEndTracker* tracker = KVAL_State().EndTracker;
    PlaybackEndRecord record;
    if (!tracker || !tracker->PopEnded(&record)) {
        return KVAL_RESULT_NOTHING_PENDING;
    }
    *out = {record.VoiceId, record.SoundId, uint8_t(record.Stopped ? 1 : 0)};
    return KVAL_RESULT_OK;
}

int KVAL_SoundSetGain(int32_t h, float gain, int32_t milliseconds)
{
    gain = KVAL_AtLeast(gain, 0.0f);
    if (IsInstance(h)) {
        AudioNoise* voice = Audio_FindNoiseById(h);
        if (!voice) {
            return NoInstance();
        }
        voice->SetGain(gain, double(milliseconds));
        return KVAL_RESULT_OK;
    }
    SoundAsset* sound = Audio_FindSoundAsset(h);
    if (!sound) {
        return NoAsset();
    }
    // Only the target is set here; the per-frame pass moves the ramp and brings it to the sources.
    if (milliseconds != 0) {
        sound->Gain.SetTarget(gain, double(milliseconds));
        return KVAL_RESULT_OK;
    }
    // Must come before the loop, whose GetGain() calls should already see the new asset gain.
    sound->Gain.Init(gain);
    ForVoicesOf(h, [](AudioNoise* voice) {
        // A negative SourceIndex means the voice holds no source to write to.
        if (IsLive(voice) && voice->SourceIndex >= 0) {
            kvalSourcef(voice->SourceName(), AL_GAIN, voice->GetGain());
            KVAL_CHECK_AL_ERROR("Setting source gain");
        }
    });
    return KVAL_RESULT_OK;
}

int KVAL_AudioSetPitch(int32_t h, float pitch)
{
    // Keeps the pitch above zero: a request of 0 or -2 is stored as the smallest normal float.
    pitch = KVAL_AtLeast(pitch, kMinSetPitch);
    if (IsInstance(h)) {
        AudioNoise* voice = Audio_FindNoiseById(h);
        if (!voice) {
            return NoInstance();
        }
        voice->Pitch = pitch;
        SetSourcePitch(voice);
        return KVAL_RESULT_OK;
    }
    SoundAsset* sound = Audio_FindSoundAsset(h);
    if (!sound) {
        return NoAsset();
    }
    sound->Pitch = pitch;
    ForVoicesOf(h, [](AudioNoise* voice) {
        if (IsLive(voice)) {
            SetSourcePitch(voice);
        }
    });
    return KVAL_RESULT_OK;
}

int KVAL_AudioSetListenerMask(int32_t h, int32_t mask)
{
    AudioNoise* voice = IsInstance(h) ? Audio_FindNoiseById(h) : nullptr;
    if (!voice) {
        return NoInstance();
    }
    // The bits are kept as they are: -1 is stored as 0xFFFFFFFF, and the getter's cast turns it
    // back into -1.
    voice->ListenerMask = uint32_t(mask);
    kvalSourceSetListenerMask(voice->SourceName(), voice->GetListenerMask());
    KVAL_CHECK_AL_ERROR("Setting source listener mask");
    return KVAL_RESULT_OK;
}

int KVAL_AudioSetPlaybackPosition(int32_t h, float seconds)
{
    seconds = KVAL_AtLeast(seconds, 0.0f);
    if (IsInstance(h)) {
        AudioNoise* voice = nullptr;
        SoundAsset* sound = nullptr;
        if (const int code = FindVoiceAndSound(h, &voice, &sound)) {
            return code;
        }
        // Stored as well as sent, because the position getter reads this field while the source is
        // pending.
        voice->StartOffset = seconds;
        // Streamed or compressed sound is fed by a decoding task, so a source offset alone would
        // not move it. The queued buffers are dropped, then the task is told to seek.
        if (sound->IsStreamedOrCompressed()) {
            kvalSourceFlush(voice->SourceName());
            KVAL_CHECK_AL_ERROR("Invalidating source buffers");
            if (AudioEngine* engine = KVAL_State().Engine) {
                engine->GetDecoder().PostMessage(voice->VoiceId, DecodeMessage{kDecodeSeek, double(seconds)});
            }
        } else {
            kvalSourcef(voice->SourceName(), AL_SEC_OFFSET, seconds);
            KVAL_CHECK_AL_ERROR("Setting source offset");
        }
        return KVAL_RESULT_OK;
    }
    if (KVAL_IsQueueHandle(h)) {
        return KVAL_Fail(KVALMessage::QueueCannotSeek);
    }
    SoundAsset* sound = Audio_FindSoundAsset(h);
    if (!sound) {
        return NoAsset();
    }
    float duration = -1.0f;
    KVAL_SoundGetDuration(h, &duration);
    // The position must lie strictly below the duration: with 2.0 seconds, 1.5 passes and 2.0 is
    // refused. The -1 preset makes a failed query refuse every position.
    if (!(duration > seconds)) {
        return KVAL_Fail(KVALMessage::PositionBeyondDuration);
    }
    // Sources already playing are not moved; the value serves as the fallback for voices without a
    // start offset of their own.
    sound->DefaultOffset = seconds;
    return KVAL_RESULT_OK;
}

int KVAL_LoopGetStart(int32_t h, double* out)
{
    return ReadValue(
        h, out, [](const SoundAsset* sound) { return sound->GetLoopStart(); },
        [](const AudioNoise* voice) { return voice->GetLoopStart(); });
}

int KVAL_LoopGetEnd(int32_t h, double* out)
{
    return ReadValue(
        h, out, [](const SoundAsset* sound) { return sound->GetLoopEnd(); },
        [](const AudioNoise* voice) { return voice->GetLoopEnd(); });
}

int KVAL_LoopSetStart(int32_t h, double seconds)
{
    return WriteLoop(
        h, seconds,
        [](SoundAsset* sound, double value) {
            // Returns the value after the setter's clipping, which WriteLoop then hands to the
            // voices.
            sound->SetLoopStart(value);
            return sound->GetLoopStart();
        },
        [](AudioNoise* voice, double value) { voice->SetLoopStart(value); });
}

int KVAL_LoopSetEnd(int32_t h, double seconds)
{
    return WriteLoop(
        h, seconds,
        [](SoundAsset* sound, double value) {
            sound->SetLoopEnd(value);
            return sound->GetLoopEnd();
        },
        [](AudioNoise* voice, double value) { voice->SetLoopEnd(value); });
}

int KVAL_LoopGetState(int32_t h, bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const AudioNoise* voice = IsInstance(h) ? Audio_FindNoiseById(h) : nullptr;
    if (!voice) {
        return NoInstance();
    }
    *out = voice->Loop;
    return KVAL_RESULT_OK;
}

int KVAL_LoopSetState(int32_t h, bool loop)
{
    AudioNoise* voice = nullptr;
    SoundAsset* sound = nullptr;
    // FindVoiceAndSound does not test the handle's kind, so asset handles are turned away here.
    if (!IsInstance(h)) {
        return NoInstance();
    }
    if (const int code = FindVoiceAndSound(h, &voice, &sound)) {
        return code;
    }
    // Looks at the voice's asset, as the instance handle does not show that a queue is playing.
    if (sound->IsQueue) {
        return KVAL_Fail(KVALMessage::QueueCannotLoop);
    }
    voice->SetLoopState(loop);
    return KVAL_RESULT_OK;
}
