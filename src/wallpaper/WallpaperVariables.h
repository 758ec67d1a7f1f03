// The wallpaper variables: the settings struct and the subscription data the companion program sends.
#pragma once

// Appends wallpaper_config and wallpaper_subscription_data (read-only) to the global block.
void Wallpaper_RegisterVariables();
