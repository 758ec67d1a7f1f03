// The live-wallpaper family of built-ins: the settings definition and the subscriptions.
#include "wallpaper/WallpaperFunctions.h"

#include "wallpaper/WallpaperConfig.h"
#include "wallpaper/WallpaperLink.h"

#include <string>

namespace {

// Hands script arguments to the settings code, raises a script error when they are refused, and
// sends the resulting packets if the link has a socket. Without a connection the packets simply
// stay kept, and the link sends them when the companion reports "connected".
void SendIfConnected(const std::string& text)
{
    WallpaperLink* link = Wallpaper_GetState();
    if (link != nullptr && link->socket != nullptr && !text.empty()) {
        Wallpaper_SendText(link, text.c_str(), static_cast<int32_t>(text.size()));
    }
}

BUILTIN_FUNCTION(F_WallpaperSetConfig)
{
    BuiltinArguments<1> a(argc, args);
    std::string error;
    if (!Wallpaper_SetConfig(&a.v[0], &error)) {
        VM_Error("%s", error.c_str());
        return;
    }
    // The definition goes out before the values, the same order the link uses after "connected".
    SendIfConnected(Wallpaper_DefinitionPacket());
    SendIfConnected(Wallpaper_ConfigPacket());
}

// Only in wallpaper mode (where the link exists); elsewhere nothing happens.
BUILTIN_FUNCTION(F_WallpaperSetSubscriptions)
{
    BuiltinArguments<1> a(argc, args);
    // Checked before the names are looked at, so outside wallpaper mode even a malformed list
    // raises no error.
    if (Wallpaper_GetState() == nullptr) {
        return;
    }
    std::string error;
    bool mouse = false;
    if (!Wallpaper_SetSubscriptions(&a.v[0], &mouse, &error)) {
        VM_Error("%s", error.c_str());
        return;
    }
    // Follows each accepted list, so one without "desktop_mouse" switches the hook off again.
    Wallpaper_SwitchMouseHook(mouse);
    SendIfConnected(Wallpaper_SubscriptionsPacket());
}

constexpr BuiltinEntry kWallpaperBuiltins[] = {
    {"wallpaper_set_config", &F_WallpaperSetConfig, 1},
    {"wallpaper_set_subscriptions", &F_WallpaperSetSubscriptions, 1},
};

}  // namespace

void Wallpaper_RegisterFunctions()
{
    Function_AddTable(kWallpaperBuiltins);
}
