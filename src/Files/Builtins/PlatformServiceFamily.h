// The platform-service families of built-ins: device, OS, virtual keys, digests and the names of other targets.
#pragma once

// Registers the platform-service family ("virtual_key_add", ...).
void Kavo_RegisterFunctions();
// Registers the Windows 8 and UWP names, which only report that they are not supported here.
void Win8_RegisterFunctions();
// The platform hook of the family registration: nothing on this platform.
void Platform_RegisterFunctions();
