// The wallpaper variables. Nothing sets them until the wallpaper link exists, so every read fails.
#include "wallpaper/WallpaperVariables.h"

#include "Files/Variable/VariableAccessors.h"

namespace {

// A read before the value was set fails (the getter answers false).
VARIABLE_GETTER(GV_WallpaperConfig)
{
    return false;
}

VARIABLE_GETTER(GV_WallpaperSubscriptionData)
{
    return false;
}

}  // namespace

void Wallpaper_RegisterVariables()
{
    Variable_BuiltIn_Add("wallpaper_config", &GV_WallpaperConfig, nullptr);
    Variable_BuiltIn_Add("wallpaper_subscription_data", &GV_WallpaperSubscriptionData, nullptr);
}
