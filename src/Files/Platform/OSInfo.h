// OSInfo: the machine's answers to the OS built-ins: version, language, region, network connection and screen DPI.
#pragma once

#include <cstdint>

// Major x 65536 + minor of the running Windows as the system reports it to programs (under Wine the
// prefix's version, or the one set for this program); -1 when it cannot be asked. Every version
// check of the program asks this one query, so they all agree.
double Platform_GetOSVersion();
// Whether that version is major.minor or newer (false when it cannot be asked).
bool Platform_IsOSVersionAtLeast(uint32_t major, uint32_t minor);
// The user's ISO 639 language and ISO 3166 country names; kept texts that stay empty when the
// locale cannot be read.
const char* Platform_GetLanguage();
const char* Platform_GetRegion();
// Whether the system reports a connection to the Internet.
bool Platform_IsNetworkConnected();
// The screen's logical dots per inch; 96 without a screen device context.
int Display_GetDPIX();
int Display_GetDPIY();
