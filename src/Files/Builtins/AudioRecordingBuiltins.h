// The recording built-ins: the capture devices on offer, their descriptions, starting and stopping a recording.
#pragma once

#include "Files/Code/Script.h"

// audio_get_recorder_count: 0 in a live wallpaper.
BUILTIN_FUNCTION(F_AudioGetRecorderCount);
// audio_get_recorder_info(device): a ds_map reference, index -1 on failure.
BUILTIN_FUNCTION(F_AudioGetRecorderInfo);
// audio_start_recording(device): the input handle, -1 on failure.
BUILTIN_FUNCTION(F_AudioStartRecording);
// audio_stop_recording(handle): 0, or -1 on failure.
BUILTIN_FUNCTION(F_AudioStopRecording);
