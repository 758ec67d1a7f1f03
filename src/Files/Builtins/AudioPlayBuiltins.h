// The audio playback built-ins: play, control and query sounds and voices, sync groups and the retired music calls.
#pragma once

#include "Files/Builtins/AudioRowForms.h"
#include "Files/Code/Script.h"
#include "Files/Sound/Audio_Interface.h"

// Starting sounds: each returns the new voice id, -1 when nothing started.
BUILTIN_FUNCTION(F_AudioPlaySound);
// Argument order is emitter, sound, loop, priority. An existing emitter's listener mask is taken
// first, so a mask given as the eighth argument replaces it.
BUILTIN_FUNCTION(F_AudioPlaySoundOn);
// Nine arguments are required, with loop before priority, the reverse of audio_play_sound. The
// optional gain, offset, pitch and mask are arguments 10 to 13; a call with 14 ignores all four.
BUILTIN_FUNCTION(F_AudioPlaySoundAt);
// An "emitter" member wins over "position", which is then not even checked for being a struct.
// "listener_mask" is read last and so overrides the emitter's mask.
BUILTIN_FUNCTION(F_AudioPlaySoundExt);

// Control of sounds (every voice of an asset) and voices.
inline constexpr BuiltinFunction F_AudioStopSound = &AudioRow_OnHandle<&Audio_SoundStop>;
inline constexpr BuiltinFunction F_AudioPauseSound = &AudioRow_OnHandle<&Audio_SoundPause>;
inline constexpr BuiltinFunction F_AudioResumeSound = &AudioRow_OnHandle<&Audio_SoundResume>;
BUILTIN_FUNCTION(F_AudioPauseAll);
BUILTIN_FUNCTION(F_AudioResumeAll);
BUILTIN_FUNCTION(F_AudioStopAll);
// Has its own body because the time is optional: missing or undefined means 0 milliseconds.
BUILTIN_FUNCTION(F_AudioSoundGain);
// The second template argument is the reader for the value: pitch and track position are read as
// float, the loop flag as bool, the loop points as double.
inline constexpr BuiltinFunction F_AudioSoundPitch = &AudioRow_SetOnHandle<&Audio_SoundSetPitch, &KVGetFloat>;
inline constexpr BuiltinFunction F_AudioSoundSetTrackPosition = &AudioRow_SetOnHandle<&Audio_SoundSetPlaybackPosition, &KVGetFloat>;
inline constexpr BuiltinFunction F_AudioSoundLoop = &AudioRow_SetOnHandle<&Audio_LoopSetState, &KVGetBool>;
inline constexpr BuiltinFunction F_AudioSoundLoopStart = &AudioRow_SetOnHandle<&Audio_LoopSetStart, &KVGetReal>;
inline constexpr BuiltinFunction F_AudioSoundLoopEnd = &AudioRow_SetOnHandle<&Audio_LoopSetEnd, &KVGetReal>;
inline constexpr BuiltinFunction F_AudioSoundSetListenerMask = &AudioRow_SetOnHandle<&Audio_SoundSetListenerMask, &AudioRow_ReadMask>;

// Queries.
inline constexpr BuiltinFunction F_AudioIsPlaying = &AudioRow_RealOfHandle<&Audio_SoundIsPlaying>;
inline constexpr BuiltinFunction F_AudioIsPaused = &AudioRow_RealOfHandle<&Audio_SoundIsPaused>;
// Asks Audio_SoundExists like the playable query below, but reads its argument quietly: a value of
// another kind becomes -1 instead of raising an error.
BUILTIN_FUNCTION(F_AudioExists);
inline constexpr BuiltinFunction F_AudioSoundIsPlayable = &AudioRow_RealOfHandle<&Audio_SoundExists>;
inline constexpr BuiltinFunction F_AudioGetType = &AudioRow_RealOfHandle<&Audio_SoundGetType>;
inline constexpr BuiltinFunction F_AudioGetName = &AudioRow_StringOfHandle<&Audio_SoundGetName>;
// Gives a sound reference for the voice's asset, or undefined when the lookup returns -1.
BUILTIN_FUNCTION(F_AudioSoundGetAsset);
inline constexpr BuiltinFunction F_AudioSoundLength = &AudioRow_RealOfHandle<&Audio_SoundGetDuration>;
inline constexpr BuiltinFunction F_AudioSoundGetGain = &AudioRow_RealOfHandle<&Audio_SoundGetGain>;
inline constexpr BuiltinFunction F_AudioSoundGetPitch = &AudioRow_RealOfHandle<&Audio_SoundGetPitch>;
inline constexpr BuiltinFunction F_AudioSoundGetTrackPosition = &AudioRow_RealOfHandle<&Audio_SoundGetPlaybackPosition>;
inline constexpr BuiltinFunction F_AudioSoundGetLoop = &AudioRow_BoolOfHandle<&Audio_LoopGetState>;
inline constexpr BuiltinFunction F_AudioSoundGetLoopStart = &AudioRow_RealOfHandle<&Audio_LoopGetStart>;
inline constexpr BuiltinFunction F_AudioSoundGetLoopEnd = &AudioRow_RealOfHandle<&Audio_LoopGetEnd>;
inline constexpr BuiltinFunction F_AudioSoundGetListenerMask = &AudioRow_Int32OfHandle<&Audio_SoundGetListenerMask>;

// Sync groups.
BUILTIN_FUNCTION(F_AudioCreateSyncGroup);
inline constexpr BuiltinFunction F_AudioDestroySyncGroup = &AudioRow_OnHandle<&Audio_SyncGroupFree>;
// Takes the group first, then the sound as a number or a sound reference.
BUILTIN_FUNCTION(F_AudioPlayInSyncGroup);
inline constexpr BuiltinFunction F_AudioStartSyncGroup = &AudioRow_OnHandle<&Audio_SyncGroupPlay>;
inline constexpr BuiltinFunction F_AudioPauseSyncGroup = &AudioRow_OnHandle<&Audio_SyncGroupPause>;
inline constexpr BuiltinFunction F_AudioResumeSyncGroup = &AudioRow_OnHandle<&Audio_SyncGroupResume>;
inline constexpr BuiltinFunction F_AudioStopSyncGroup = &AudioRow_OnHandle<&Audio_SyncGroupStop>;
inline constexpr BuiltinFunction F_AudioSyncGroupGetTrackPos = &AudioRow_RealOfHandle<&Audio_SyncGroupGetPlaybackPosition>;
// Touches no group; the result is just undefined.
BUILTIN_FUNCTION(F_AudioSyncGroupDebug);
// These two answer with a bool, while the matching queries on single sounds answer with a real.
inline constexpr BuiltinFunction F_AudioSyncGroupIsPlaying = &AudioRow_BoolOfHandle<&Audio_SyncGroupIsPlaying>;
inline constexpr BuiltinFunction F_AudioSyncGroupIsPaused = &AudioRow_BoolOfHandle<&Audio_SyncGroupIsPaused>;

// The retired music calls: one line "<name> :: deprecated function" on the error console.
BUILTIN_FUNCTION(F_AudioMusicRetired);
// Kept apart from the shared body because it must also return false after printing the line.
BUILTIN_FUNCTION(F_AudioMusicIsPlaying);
