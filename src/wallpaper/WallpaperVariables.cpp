// The wallpaper variables: the settings struct and the subscription data, unreadable until set.
#include "wallpaper/WallpaperVariables.h"

#include "Files/BuiltinVariables/VariableAccessors.h"
#include "wallpaper/WallpaperConfig.h"

namespace {

// A read before the value was set fails (the getter answers false).
VARIABLE_GETTER(GV_WallpaperConfig)
{
    return Wallpaper_ReadConfig(out);
}

VARIABLE_GETTER(GV_WallpaperSubscriptionData)
{
    return Wallpaper_ReadSubscriptionData(out);
}

}  // namespace

void Wallpaper_RegisterVariables()
{
    Variable_BuiltIn_Add("wallpaper_config", &GV_WallpaperConfig, nullptr);
    Variable_BuiltIn_Add("wallpaper_subscription_data", &GV_WallpaperSubscriptionData, nullptr);
}
