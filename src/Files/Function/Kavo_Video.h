// The video built-ins: the answers they give while no video player exists on this build.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_VideoOpen);
BUILTIN_FUNCTION(F_VideoDraw);
// video_close, video_set_volume, video_pause, video_resume, video_enable_loop, video_seek_to,
// video_get_duration, video_get_position, video_get_status, video_get_format, video_is_looping.
BUILTIN_FUNCTION(F_VideoAnswerZero);
BUILTIN_FUNCTION(F_VideoGetVolume);
