// The audio group built-ins: loading, unloading and querying groups, their gain, their sounds, and a sound's group.
#pragma once

#include "Files/Builtins/AudioRowForms.h"
#include "Files/Code/Script.h"
#include "Files/Sound/Audio_Interface.h"

// audio_group_load, audio_group_unload, audio_group_is_loaded (bool).
inline constexpr BuiltinFunction F_AudioGroupLoad = &AudioRow_BoolOfHandle<&Audio_GroupLoad>;
inline constexpr BuiltinFunction F_AudioGroupUnload = &AudioRow_BoolOfHandle<&Audio_GroupUnload>;
inline constexpr BuiltinFunction F_AudioGroupIsLoaded = &AudioRow_BoolOfHandle<&Audio_GroupIsLoaded>;
// audio_group_load_progress: 0 to 100.
inline constexpr BuiltinFunction F_AudioGroupLoadProgress = &AudioRow_RealOfHandle<&Audio_GroupGetLoadProgress>;
// audio_group_name: "<undefined>" for an unknown group.
inline constexpr BuiltinFunction F_AudioGroupName = &AudioRow_StringOfHandle<&Audio_GroupGetName>;
inline constexpr BuiltinFunction F_AudioGroupStopAll = &AudioRow_OnHandle<&Audio_GroupStopAll>;
// audio_group_set_gain(group, gain[, milliseconds]): an undefined or missing time is 0.
BUILTIN_FUNCTION(F_AudioGroupSetGain);
inline constexpr BuiltinFunction F_AudioGroupGetGain = &AudioRow_RealOfHandle<&Audio_GroupGetGain>;
// audio_group_get_assets: a new array of the group's sound ids (int32 values).
BUILTIN_FUNCTION(F_AudioGroupGetAssets);
// audio_sound_get_audio_group: an int32.
inline constexpr BuiltinFunction F_AudioSoundGetAudioGroup = &AudioRow_Int32OfHandle<&Audio_SoundGetGroupId>;
