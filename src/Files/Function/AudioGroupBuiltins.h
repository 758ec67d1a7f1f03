// The audio group built-ins: loading, unloading and querying groups, their gain, their sounds, and a sound's group.
#pragma once

#include "Files/Code/Script.h"

// audio_group_load, audio_group_unload, audio_group_is_loaded (bool).
BUILTIN_FUNCTION(F_AudioGroupLoad);
BUILTIN_FUNCTION(F_AudioGroupUnload);
BUILTIN_FUNCTION(F_AudioGroupIsLoaded);
// audio_group_load_progress: 0 to 100.
BUILTIN_FUNCTION(F_AudioGroupLoadProgress);
// audio_group_name: "<undefined>" for an unknown group.
BUILTIN_FUNCTION(F_AudioGroupName);
BUILTIN_FUNCTION(F_AudioGroupStopAll);
// audio_group_set_gain(group, gain[, milliseconds]): an undefined or missing time is 0.
BUILTIN_FUNCTION(F_AudioGroupSetGain);
BUILTIN_FUNCTION(F_AudioGroupGetGain);
// audio_group_get_assets: a new array of the group's sound ids (int32 values).
BUILTIN_FUNCTION(F_AudioGroupGetAssets);
// audio_sound_get_audio_group: an int32.
BUILTIN_FUNCTION(F_AudioSoundGetAudioGroup);
