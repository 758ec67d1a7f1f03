// The sound family of built-ins: playback, emitters, listeners, buses, streams and recording.
#include "Files/Function/Function_Sound.h"

#include "Files/Code/Script.h"
#include "Files/Function/AudioBufferSoundBuiltins.h"
#include "Files/Function/AudioGroupBuiltins.h"
#include "Files/Function/AudioPlayBuiltins.h"
#include "Files/Function/AudioRecordingBuiltins.h"
#include "Files/Function/AudioSpaceBuiltins.h"
#include "Files/Function/AudioSystemBuiltins.h"

namespace {

// Makes the sound built-ins callable from scripts by tying each name to a function and a declared
// argument count. The bodies are spread over six headers (buffer sounds, groups, playback,
// recording, space and system), while the single table here decides the order in which they are
// numbered. kAny marks the rows that accept a varying number of arguments. One init call hands the
// table to the function registry, and after that control goes from the registry to the bodies
// without passing through here.
constexpr int32_t kAny = FUNCTION_ANY_ARGUMENTS;

// The family's rows in registration order (their order fixes the built-ins' numbers). The declared
// counts are the family's own, also where a body reads another number of arguments. The rows of the
// emitters' buses, the buses and the effects take their places in this order when their bodies exist.
constexpr BuiltinEntry kSoundBuiltins[] = {
    {"audio_listener_position", &F_AudioListenerPosition, 3},
    {"audio_listener_velocity", &F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", &F_AudioListenerOrientation, 6},
    {"audio_emitter_create", &F_AudioEmitterCreate, 0},
    {"audio_emitter_free", &F_AudioEmitterFree, 1},
    {"audio_emitter_exists", &F_AudioEmitterExists, 1},
    {"audio_emitter_get_x", &F_AudioEmitterGetX, 1},
    {"audio_emitter_get_y", &F_AudioEmitterGetY, 1},
    {"audio_emitter_get_z", &F_AudioEmitterGetZ, 1},
    {"audio_emitter_position", &F_AudioEmitterPosition, 4},
    {"audio_emitter_get_vx", &F_AudioEmitterGetVx, 1},
    {"audio_emitter_get_vy", &F_AudioEmitterGetVy, 1},
    {"audio_emitter_get_vz", &F_AudioEmitterGetVz, 1},
    {"audio_emitter_velocity", &F_AudioEmitterVelocity, 4},
    {"audio_emitter_falloff", &F_AudioEmitterFalloff, 4},
    {"audio_emitter_get_gain", &F_AudioEmitterGetGain, 1},
    {"audio_emitter_gain", &F_AudioEmitterGain, 2},
    {"audio_emitter_get_pitch", &F_AudioEmitterGetPitch, 1},
    {"audio_emitter_pitch", &F_AudioEmitterPitch, 2},
    {"audio_emitter_get_listener_mask", &F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", &F_AudioEmitterSetListenerMask, 2},
    {"audio_system", &F_AudioSystem, 0},
    {"audio_play_sound", &F_AudioPlaySound, kAny},
    {"audio_play_sound_on", &F_AudioPlaySoundOn, kAny},
    {"audio_play_sound_at", &F_AudioPlaySoundAt, kAny},
    {"audio_play_sound_ext", &F_AudioPlaySoundExt, 1},
    {"audio_falloff_set_model", &F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", &F_AudioStopSound, 1},
    {"audio_pause_sound", &F_AudioPauseSound, 1},
    {"audio_resume_sound", &F_AudioResumeSound, 1},
    {"audio_pause_all", &F_AudioPauseAll, 0},
    {"audio_resume_all", &F_AudioResumeAll, 0},
    {"audio_is_playing", &F_AudioIsPlaying, 1},
    {"audio_is_paused", &F_AudioIsPaused, 1},
    {"audio_exists", &F_AudioExists, 1},
    {"audio_system_is_available", &F_AudioSystemIsAvailable, 0},
    {"audio_system_is_initialised", &F_AudioSystemIsInitialised, 0},
    {"audio_sound_is_playable", &F_AudioSoundIsPlayable, 1},
    {"audio_master_gain", &F_AudioMasterGain, 1},
    {"audio_get_type", &F_AudioGetType, 1},
    {"audio_channel_num", &F_AudioChannelNum, 1},
    {"audio_play_music", &F_AudioMusicRetired, 2},
    {"audio_stop_music", &F_AudioMusicRetired, 0},
    {"audio_pause_music", &F_AudioMusicRetired, 0},
    {"audio_resume_music", &F_AudioMusicRetired, 0},
    {"audio_music_is_playing", &F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", &F_AudioMusicRetired, 2},
    {"audio_sound_gain", &F_AudioSoundGain, 2},
    {"audio_sound_pitch", &F_AudioSoundPitch, 2},
    {"audio_stop_all", &F_AudioStopAll, 0},
    {"audio_sound_length", &F_AudioSoundLength, 1},
    {"audio_listener_set_position", &F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", &F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", &F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", &F_AudioListenerGetData, 1},
    {"audio_set_master_gain", &F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", &F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", &F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", &F_AudioSoundGetPitch, 1},
    {"audio_get_name", &F_AudioGetName, 1},
    {"audio_sound_get_asset", &F_AudioSoundGetAsset, 1},
    {"audio_sound_set_track_position", &F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", &F_AudioSoundGetTrackPosition, 1},
    {"audio_sound_loop", &F_AudioSoundLoop, 2},
    {"audio_sound_get_loop", &F_AudioSoundGetLoop, 1},
    {"audio_sound_loop_start", &F_AudioSoundLoopStart, 2},
    {"audio_sound_get_loop_start", &F_AudioSoundGetLoopStart, 1},
    {"audio_sound_loop_end", &F_AudioSoundLoopEnd, 2},
    {"audio_sound_get_loop_end", &F_AudioSoundGetLoopEnd, 1},
    {"audio_group_load", &F_AudioGroupLoad, 1},
    {"audio_group_unload", &F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", &F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", &F_AudioGroupLoadProgress, 1},
    {"audio_group_name", &F_AudioGroupName, 1},
    {"audio_group_stop_all", &F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", &F_AudioGroupSetGain, 2},
    {"audio_group_get_gain", &F_AudioGroupGetGain, 1},
    {"audio_group_get_assets", &F_AudioGroupGetAssets, 1},
    {"audio_sound_get_audio_group", &F_AudioSoundGetAudioGroup, 1},
    {"audio_create_buffer_sound", &F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", &F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", &F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", &F_AudioFreePlayQueue, 0},
    {"audio_queue_sound", &F_AudioQueueSound, 4},
    {"audio_start_recording", &F_AudioStartRecording, 1},
    {"audio_stop_recording", &F_AudioStopRecording, 1},
    {"audio_get_recorder_count", &F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", &F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", &F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", &F_AudioSoundSetListenerMask, 2},
    {"audio_get_listener_mask", &F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", &F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", &F_AudioGetListenerInfo, 0},
    {"audio_get_listener_count", &F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", &F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", &F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", &F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", &F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", &F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", &F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", &F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", &F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", &F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", &F_AudioSyncGroupIsPlaying, 1},
    {"audio_sync_group_is_paused", &F_AudioSyncGroupIsPaused, 1},
    {"audio_create_stream", &F_AudioCreateStream, 1},
    {"audio_destroy_stream", &F_AudioDestroyStream, 1},
    {"audio_debug", &F_AudioDebug, 1},
    {"audio_throw_on_error", &F_AudioThrowOnError, 1},
    {"lin_to_db", &F_LinToDb, 1},
    {"db_to_lin", &F_DbToLin, 1},
};

}  // namespace

// Rows must keep their relative order, since built-ins are also looked up by number: Asset_GetName
// turns a script-type index below 100000 into the name of the built-in with that number. With
// audio_system at index 21 of this table, a row inserted ahead of it moves it to 22 and shifts
// each later row as well. Names should stay unique across the families, because the search by name
// in Asset_FindByName stops at the first match and a later row of the same name would not be found
// that way.
void Function_Sound_Init()
{
    // Five music names share F_AudioMusicRetired with declared counts of 0 or 2; its parameters
    // carry no name, so it cannot tell which of them was called. A body behind a kAny row has to
    // look at argc before it reads args. BuiltinArguments does this by padding: with N = 4 and two
    // arguments given, v[2] and v[3] are undefined. The listener rows with "set" in their names
    // declare one argument more than their plain counterparts (4 against 3, 7 against 6), so the
    // functions of such a pair are not interchangeable.
    Function_AddTable(kSoundBuiltins);
}
