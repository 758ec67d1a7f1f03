// The audio playback built-ins: play, control and query sounds and voices, sync groups and the retired music calls.
#pragma once

#include "Files/Code/Script.h"

// Starting sounds: each returns the new voice id, -1 when nothing started.
BUILTIN_FUNCTION(F_AudioPlaySound);
BUILTIN_FUNCTION(F_AudioPlaySoundOn);
BUILTIN_FUNCTION(F_AudioPlaySoundAt);
BUILTIN_FUNCTION(F_AudioPlaySoundExt);

// Control of sounds (every voice of an asset) and voices.
BUILTIN_FUNCTION(F_AudioStopSound);
BUILTIN_FUNCTION(F_AudioPauseSound);
BUILTIN_FUNCTION(F_AudioResumeSound);
BUILTIN_FUNCTION(F_AudioPauseAll);
BUILTIN_FUNCTION(F_AudioResumeAll);
BUILTIN_FUNCTION(F_AudioStopAll);
BUILTIN_FUNCTION(F_AudioSoundGain);
BUILTIN_FUNCTION(F_AudioSoundPitch);
BUILTIN_FUNCTION(F_AudioSoundSetTrackPosition);
BUILTIN_FUNCTION(F_AudioSoundLoop);
BUILTIN_FUNCTION(F_AudioSoundLoopStart);
BUILTIN_FUNCTION(F_AudioSoundLoopEnd);
BUILTIN_FUNCTION(F_AudioSoundSetListenerMask);

// Queries.
BUILTIN_FUNCTION(F_AudioIsPlaying);
BUILTIN_FUNCTION(F_AudioIsPaused);
BUILTIN_FUNCTION(F_AudioExists);
BUILTIN_FUNCTION(F_AudioSoundIsPlayable);
BUILTIN_FUNCTION(F_AudioGetType);
BUILTIN_FUNCTION(F_AudioGetName);
BUILTIN_FUNCTION(F_AudioSoundGetAsset);
BUILTIN_FUNCTION(F_AudioSoundLength);
BUILTIN_FUNCTION(F_AudioSoundGetGain);
BUILTIN_FUNCTION(F_AudioSoundGetPitch);
BUILTIN_FUNCTION(F_AudioSoundGetTrackPosition);
BUILTIN_FUNCTION(F_AudioSoundGetLoop);
BUILTIN_FUNCTION(F_AudioSoundGetLoopStart);
BUILTIN_FUNCTION(F_AudioSoundGetLoopEnd);
BUILTIN_FUNCTION(F_AudioSoundGetListenerMask);

// Sync groups.
BUILTIN_FUNCTION(F_AudioCreateSyncGroup);
BUILTIN_FUNCTION(F_AudioDestroySyncGroup);
BUILTIN_FUNCTION(F_AudioPlayInSyncGroup);
BUILTIN_FUNCTION(F_AudioStartSyncGroup);
BUILTIN_FUNCTION(F_AudioPauseSyncGroup);
BUILTIN_FUNCTION(F_AudioResumeSyncGroup);
BUILTIN_FUNCTION(F_AudioStopSyncGroup);
BUILTIN_FUNCTION(F_AudioSyncGroupGetTrackPos);
BUILTIN_FUNCTION(F_AudioSyncGroupDebug);
BUILTIN_FUNCTION(F_AudioSyncGroupIsPlaying);
BUILTIN_FUNCTION(F_AudioSyncGroupIsPaused);

// The retired music calls: one line "<name> :: deprecated function" on the error console.
BUILTIN_FUNCTION(F_AudioMusicRetired);
BUILTIN_FUNCTION(F_AudioMusicIsPlaying);
