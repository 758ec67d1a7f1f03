// The live-wallpaper family of built-ins.
#pragma once

// Registers "wallpaper_set_config" and "wallpaper_set_subscriptions".
void Wallpaper_RegisterFunctions();
