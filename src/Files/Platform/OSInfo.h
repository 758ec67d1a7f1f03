// OSInfo: the machine's answers to the OS built-ins: version, language, region, network connection and screen DPI.
#pragma once

// Major x 65536 + minor of the running Windows (kernel32's file version, else the version query);
// -1 when neither can be read.
double Platform_GetOSVersion();
// The user's ISO 639 language and ISO 3166 country names; kept texts that stay empty when the
// locale cannot be read.
const char* Platform_GetLanguage();
const char* Platform_GetRegion();
// Whether the system reports a connection to the Internet.
bool Platform_IsNetworkConnected();
// The screen's logical dots per inch; 96 without a screen device context.
int Display_GetDPIX();
int Display_GetDPIY();
