// The recording built-ins over the engine's audio interface; a live wallpaper may not record.
#include "Files/Builtins/AudioRecordingBuiltins.h"

#include "Files/DS/DsStore.h"
#include "Files/Run/RunLoop.h"
#include "Files/Sound/Audio_Interface.h"

namespace {

// A live wallpaper raises the script error; when the error does not end the script, the built-in
// goes on.
void RefuseInWallpaper(const char* builtinName)
{
    if (Run_GetLoopConfig().wallpaperMode) {
        VM_Error("Error :: %s invalid in a Live Wallpaper\n", builtinName);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_AudioGetRecorderCount)
{
    RValue_SetInt32(&result, Run_GetLoopConfig().wallpaperMode ? 0 : Audio_InputGetCount());
}

BUILTIN_FUNCTION(F_AudioGetRecorderInfo)
{
    RefuseInWallpaper("audio_get_recorder_info");
    BuiltinArguments<1> a(argc, args);
    RValue_SetRef(&result, DS_TAG_MAP, Audio_InputGetInfo(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioStartRecording)
{
    RefuseInWallpaper("audio_start_recording");
    BuiltinArguments<1> a(argc, args);
    RValue_SetInt32(&result, Audio_InputStart(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioStopRecording)
{
    RefuseInWallpaper("audio_stop_recording");
    BuiltinArguments<1> a(argc, args);
    RValue_SetInt32(&result, Audio_InputStop(KVGetInt32(a.v, 0)));
}
