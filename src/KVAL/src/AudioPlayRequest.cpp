// Play requests: their defaults, the engine record's conversion and the checks before a voice is taken.
#include "KVAL/src/AudioPlayRequest.h"

#include "KVAL/src/AudioEmitter.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/SoundAsset.h"

// Builds play requests from a bare sound id or from an engine parameter record, turning handles
// into pointers on the way. A failed lookup is stored as null instead of being reported, so
// IsInvalid must pass before a voice is chosen and started from the request.
AudioPlayRequest AudioPlayRequest::ForSound(int32_t soundId, float priority, bool loop)
{
    AudioPlayRequest request;
    request.SoundId = soundId;
    request.Sound = Audio_FindSoundAsset(soundId);
    request.Priority = priority;
    request.Loop = loop;
    return request;
}

AudioPlayRequest AudioPlayRequest::FromParams(const SoundPlayParams& params)
{
    AudioPlayRequest request;
    request.Placement = params.Placement;
    request.SoundId = params.SoundIndex;
    request.EmitterIndex = params.EmitterIndex;
    request.Priority = float(params.Priority);
    request.Loop = params.Loop;
    request.Gain = float(params.Gain);
    request.StartOffset = float(params.StartOffset);
    request.Pitch = float(params.Pitch);
    request.ListenerMask = params.ListenerMask;
    request.X = float(params.X);
    request.Y = float(params.Y);
    request.Z = float(params.Z);
    request.ReferenceDistance = float(params.ReferenceDistance);
    request.MaxDistance = float(params.MaxDistance);
    request.FalloffFactor = float(params.FalloffFactor);
    request.Emitter = Audio_FindEmitter(params.EmitterIndex);
    request.Sound = Audio_FindSoundAsset(params.SoundIndex);
    return request;
}

bool AudioPlayRequest::IsInvalid() const
{
    // This test comes first because the group check and its log read through Sound.
    if (!Sound) {
        return true;
    }
    if (!Audio_IsGroupLoaded(Sound->GroupId)) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Audio group for %s (%d) is not loaded\n", Sound->Name.c_str(),
                 Sound->GroupId);
        return true;
    }
    // Only placement on an emitter needs one; for the other placements a null Emitter is valid.
    if (Placement != kPlaceOnEmitter) {
        return false;
    }
    // Audio_FindEmitter gives only active emitters; the inactive one is told apart through the table.
    AudioEmitter* emitter = Emitter;
    // An index of -1 skips the table and ends in the "No emitter found" message, while a
    // registered but inactive emitter goes on to the second message.
    if (!emitter && EmitterIndex >= 0) {
        emitter = Audio_FindEmitterSlot(EmitterIndex);
    }
    if (!emitter) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: No emitter found for index %d\n", EmitterIndex);
        return true;
    }
    if (!emitter->Active) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Emitter %d is inactive\n", EmitterIndex);
        return true;
    }
    return false;
}
