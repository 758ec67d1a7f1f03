// The live wallpaper's refusal of built-ins.
#include "Files/Run/WallpaperRefusal.h"

#include "Files/Code/Script.h"
#include "Files/Run/RunLoop.h"

// Reads the loop configuration on each call, so outside wallpaper mode a built-in pays for one
// flag test.
bool Run_RefuseInWallpaper(const char* builtinName)
{
    if (!Run_GetLoopConfig().wallpaperMode) {
        return false;
    }
    VM_Error("Error :: %s invalid in a Live Wallpaper\n", builtinName);
    return true;
}
