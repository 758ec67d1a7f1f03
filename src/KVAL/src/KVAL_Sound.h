// The audio library's sound and voice operations: queries, play, stop, pause, gain, pitch, position.
#pragma once

#include "KVAL/src/AudioPlayRequest.h"

#include <cstdint>

// A record of a voice whose playback ended, for the engine's events.
struct KVALPlaybackEnded {
    int32_t VoiceId = 0;
    int32_t SoundId = 0;
    uint8_t Stopped = 0;
};

// h names an asset below 400000 and a voice from there on.
int KVAL_SoundExists(int32_t h, bool* out);
int KVAL_SoundIsPlaying(int32_t h, bool* out);
int KVAL_SoundIsPaused(int32_t h, bool* out);
int KVAL_SoundGetDuration(int32_t h, float* out);
// Assets only: the asset's own file, null when it has none (5 for an instance or no asset).
int KVAL_SoundGetStreamPath(int32_t h, const char** out);
int KVAL_SoundGetGain(int32_t h, float* out);
int KVAL_SoundGetPitch(int32_t h, float* out);
int KVAL_SoundGetIdFromVoice(int32_t h, int32_t* out);
// An asset's audio group, or the group of a voice's asset.
int KVAL_SoundGetGroupId(int32_t h, int32_t* out);
// The name registered at slot h (null outside the name table or for an empty name), or a voice's
// asset's name.
int KVAL_SoundGetName(int32_t h, const char** out);
// Assets only: whether the asset is streamed from its own file.
int KVAL_SoundGetType(int32_t h, bool* out);
// An asset gives 0 and writes nothing.
int KVAL_SoundGetListenerMask(int32_t h, int32_t* out);
int KVAL_AudioGetPlaybackPosition(int32_t h, float* out);

int KVAL_SoundPlay(const SoundPlayParams* params, int32_t* out);
int KVAL_SoundStop(int32_t h);
int KVAL_SoundStopAll(bool immediate);
int KVAL_SoundPause(int32_t h);
int KVAL_SoundResume(int32_t h);
int KVAL_SoundPauseAll();
int KVAL_SoundResumeAll();
// 8 without text when no record waits.
int KVAL_PopPlaybackEnded(KVALPlaybackEnded* out);
// Negative and NaN gains become 0; time 0 reaches the sources in the same call.
int KVAL_SoundSetGain(int32_t h, float gain, int32_t milliseconds);
// Pitches below the smallest normal float (and NaN) become it.
int KVAL_AudioSetPitch(int32_t h, float pitch);
int KVAL_AudioSetListenerMask(int32_t h, int32_t mask);
// Negative and NaN positions become 0; an asset's position must lie below its duration (7).
int KVAL_AudioSetPlaybackPosition(int32_t h, float seconds);

// Loop points: an asset's are clipped and handed to all its voices; queues refuse them (5), assets
// without a duration too (1).
int KVAL_LoopGetStart(int32_t h, double* out);
int KVAL_LoopGetEnd(int32_t h, double* out);
int KVAL_LoopSetStart(int32_t h, double seconds);
int KVAL_LoopSetEnd(int32_t h, double seconds);
// Voices only (6 for any asset).
int KVAL_LoopGetState(int32_t h, bool* out);
int KVAL_LoopSetState(int32_t h, bool loop);
