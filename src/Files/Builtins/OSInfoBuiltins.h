// The OS and display built-ins of the platform-service family: configuration, machine information, locale, network, DPI and the GUI size.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_OsGetConfig);
BUILTIN_FUNCTION(F_OsGetInfo);
BUILTIN_FUNCTION(F_OsGetLanguage);
BUILTIN_FUNCTION(F_OsGetRegion);
BUILTIN_FUNCTION(F_OsIsNetworkConnected);
BUILTIN_FUNCTION(F_DisplayGetDpiX);
BUILTIN_FUNCTION(F_DisplayGetDpiY);
BUILTIN_FUNCTION(F_DisplaySetGuiSize);
BUILTIN_FUNCTION(F_DisplayGetGuiWidth);
BUILTIN_FUNCTION(F_DisplayGetGuiHeight);
BUILTIN_FUNCTION(F_DisplaySetGuiMaximise);
