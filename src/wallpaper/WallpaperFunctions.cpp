// The live-wallpaper family of built-ins.
#include "wallpaper/WallpaperFunctions.h"

void Wallpaper_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
