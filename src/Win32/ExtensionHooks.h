// The native-library layer's hooks: where library names lie, the "-ext" and live-wallpaper switches and the callback table of "RegisterCallbacks".
#pragma once

#include <string>

// The bundle's file of that name when it exists inside the bundle's folder, else a bare file name
// that is no device name itself (the system's search), else "" (not loaded): a name with folder parts, an absolute save-area
// path among them, loads only from the bundle. The writable save area is never looked at: code there
// could have been written by anyone.
std::string Win32_ResolveLibraryPath(const char* name);

// Installs the hooks into the native-library layer (start-up).
void Win32_InstallExtensionHooks();
