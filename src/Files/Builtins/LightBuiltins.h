// The light built-ins: eight directional or point lights, the ambient colour and the lighting switch.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_DrawLightDefineDirection);
BUILTIN_FUNCTION(F_DrawLightDefinePoint);
BUILTIN_FUNCTION(F_DrawLightEnable);
BUILTIN_FUNCTION(F_DrawLightGet);
BUILTIN_FUNCTION(F_DrawLightDefineAmbient);
BUILTIN_FUNCTION(F_DrawLightGetAmbient);
BUILTIN_FUNCTION(F_DrawSetLighting);
BUILTIN_FUNCTION(F_DrawGetLighting);
