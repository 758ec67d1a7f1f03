// The video built-ins: the answers they give while no video player exists on this build.
#include "Files/Function/Kavo_Video.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Script.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/Console.h"

namespace {

// video_draw's state without a video.
constexpr double kNoVideoState = -1.0;
constexpr int32_t kNoSurface = -1;
// The sound volume reported when no video is open.
constexpr double kNoVideoVolume = 1.0;

}  // namespace

BUILTIN_FUNCTION(F_VideoOpen)
{
    const char* path = KVGetString(args, 0);
    char full[LOADSAVE_PATH_BUFFER] = {};
    if (!LoadSave_BundleFileExists(path) || LoadSave_GetBundleFileName(full, sizeof full, path) != 0 ||
        full[0] == '\0') {
        ReleaseConsole->Output("Unable to find file in bundle, passing to video open as-is\n");
    }
    // No player to hand the path to: nothing opens.
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoDraw)
{
    Script_ReturnNewArray(result, 3);
    const RValue state = RValue_MakeReal(kNoVideoState);
    const RValue none = RValue_MakeRef(kRefSurface, kNoSurface);
    Script_ArrayPush(result, state);
    Script_ArrayPush(result, none);
    Script_ArrayPush(result, none);
}

BUILTIN_FUNCTION(F_VideoAnswerZero)
{
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_VideoGetVolume)
{
    RValue_SetReal(&result, kNoVideoVolume);
}
