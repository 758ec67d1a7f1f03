// The recording built-ins over the engine's audio interface; a live wallpaper may not record.
#include "Files/Builtins/AudioRecordingBuiltins.h"

#include "Files/DS/DsStore.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/WallpaperRefusal.h"
#include "Files/Sound/Audio_Interface.h"

BUILTIN_FUNCTION(F_AudioGetRecorderCount)
{
    // Wallpaper mode reports 0 recorders instead of refusing, so a script looping over the count
    // does nothing.
    RValue_SetInt32(&result, Run_GetLoopConfig().wallpaperMode ? 0 : Audio_InputGetCount());
}

BUILTIN_FUNCTION(F_AudioGetRecorderInfo)
{
    // The refusal comes before the argument is read, and the name passed is the script's function,
    // as in the two calls below.
    Run_RefuseInWallpaper("audio_get_recorder_info");
    BuiltinArguments<1> a(argc, args);
    // The number from Audio_InputGetInfo is returned as a reference tagged as a map.
    RValue_SetRef(&result, DS_TAG_MAP, Audio_InputGetInfo(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioStartRecording)
{
    Run_RefuseInWallpaper("audio_start_recording");
    BuiltinArguments<1> a(argc, args);
    RValue_SetInt32(&result, Audio_InputStart(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioStopRecording)
{
    Run_RefuseInWallpaper("audio_stop_recording");
    BuiltinArguments<1> a(argc, args);
    RValue_SetInt32(&result, Audio_InputStop(KVGetInt32(a.v, 0)));
}
