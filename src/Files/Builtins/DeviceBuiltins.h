// The platform-service built-ins of the device: per-device mouse, the application surface, focus, pause and release mode.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_DeviceMouseCheckButton);
BUILTIN_FUNCTION(F_DeviceMouseCheckButtonPressed);
BUILTIN_FUNCTION(F_DeviceMouseCheckButtonReleased);
BUILTIN_FUNCTION(F_DeviceMouseX);
BUILTIN_FUNCTION(F_DeviceMouseY);
BUILTIN_FUNCTION(F_DeviceMouseRawX);
BUILTIN_FUNCTION(F_DeviceMouseRawY);
BUILTIN_FUNCTION(F_DeviceMouseXToGui);
BUILTIN_FUNCTION(F_DeviceMouseYToGui);
BUILTIN_FUNCTION(F_OsIsPaused);
BUILTIN_FUNCTION(F_WindowHasFocus);
BUILTIN_FUNCTION(F_GetTimer);
BUILTIN_FUNCTION(F_ReleaseMode);
BUILTIN_FUNCTION(F_ApplicationSurfaceDrawEnable);
BUILTIN_FUNCTION(F_ApplicationSurfaceIsDrawEnabled);
BUILTIN_FUNCTION(F_ApplicationGetPosition);
BUILTIN_FUNCTION(F_ApplicationSurfaceEnable);
BUILTIN_FUNCTION(F_ApplicationSurfaceIsEnabled);
