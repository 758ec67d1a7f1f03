// The video built-ins: opening a video, drawing its frames into the video surface, its controls and getters.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_VideoOpen);
// [state, video surface, -1 surface]: state -1 without a video or in the player's error state.
BUILTIN_FUNCTION(F_VideoDraw);
BUILTIN_FUNCTION(F_VideoClose);
BUILTIN_FUNCTION(F_VideoSetVolume);
BUILTIN_FUNCTION(F_VideoPause);
BUILTIN_FUNCTION(F_VideoResume);
BUILTIN_FUNCTION(F_VideoEnableLoop);
BUILTIN_FUNCTION(F_VideoSeekTo);
BUILTIN_FUNCTION(F_VideoGetDuration);
BUILTIN_FUNCTION(F_VideoGetPosition);
BUILTIN_FUNCTION(F_VideoGetStatus);
BUILTIN_FUNCTION(F_VideoGetFormat);
BUILTIN_FUNCTION(F_VideoIsLooping);
BUILTIN_FUNCTION(F_VideoGetVolume);
