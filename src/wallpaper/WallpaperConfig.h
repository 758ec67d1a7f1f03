// The wallpaper's settings and subscriptions: the structs scripts read, the texts the companion is sent.
#pragma once

#include <string>

#include "Files/Code/Script.h"

// Sections inside sections allowed in a settings definition; a deeper one is a definition error.
constexpr int kWallpaperDefinitionDepth = 64;
// Nesting allowed in the companion's JSON (objects and arrays).
constexpr int kWallpaperJsonDepth = 64;

// Event subtypes (event type "other") of changed settings and of new subscription data.
constexpr int32_t kWallpaperConfigEvent = 79;
constexpr int32_t kWallpaperSubscriptionEvent = 81;

// Fills target from the definition array (sections become nested structs, bools numbers). False
// with the error text in error when the definition is malformed.
bool Wallpaper_ParseConfigDefinition(RefArray* definition, KVObjectBase* target, int depth, std::string* error);

// wallpaper_set_config's work: the settings built, the packets made, event 7/79 performed. False
// (nothing changed) with the error text when the definition is refused.
bool Wallpaper_SetConfig(const RValue* definition, std::string* error);
// wallpaper_set_subscriptions' work: the packet made and the subscription data emptied; *mouse =
// whether "desktop_mouse" is among the names. False with the error text for a name not a text.
bool Wallpaper_SetSubscriptions(const RValue* names, bool* mouse, std::string* error);

// The companion's values: settings replaced (event 7/79) or subscription data (event 7/81).
// Nothing when the target does not exist yet; false with the error text for a value not an object.
bool Wallpaper_ApplyConfigValue(const RValue* value, std::string* error);
bool Wallpaper_ApplySubscriptionData(const RValue* value, std::string* error);
// The settings from a JSON text (the initial settings on a reset).
bool Wallpaper_ApplyConfigText(const char* text, std::string* error);

// The packets kept for the companion (empty before the first set).
const std::string& Wallpaper_DefinitionPacket();
const std::string& Wallpaper_SubscriptionsPacket();
const std::string& Wallpaper_ConfigValuesText();
// The config packet: the settings struct written as JSON (empty before the first set).
std::string Wallpaper_ConfigPacket();

// The variables' values: false before they were set.
bool Wallpaper_ReadConfig(RValue* out);
bool Wallpaper_ReadSubscriptionData(RValue* out);

// Forgets everything (the structs leave the collector's roots).
void Wallpaper_ResetConfig();
