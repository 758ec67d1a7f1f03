// LayerSpriteBuiltins: sprite elements' creation, lookup, removal and their field setters and getters.
#pragma once

#include "Files/Code/Script.h"

// Declares the script entry points for sprite elements. Creation takes a layer and gives back an
// element id, which the setters and getters then take as their first argument. X and Y may move a
// UI item instead of storing a field, and Index can move the playback head as well.
BUILTIN_FUNCTION(F_LayerSpriteCreate);
BUILTIN_FUNCTION(F_LayerSpriteDestroy);
BUILTIN_FUNCTION(F_LayerSpriteExists);
BUILTIN_FUNCTION(F_LayerSpriteGetId);
BUILTIN_FUNCTION(F_LayerSpriteChange);
BUILTIN_FUNCTION(F_LayerSpriteIndex);
BUILTIN_FUNCTION(F_LayerSpriteSpeed);
BUILTIN_FUNCTION(F_LayerSpriteXScale);
BUILTIN_FUNCTION(F_LayerSpriteYScale);
BUILTIN_FUNCTION(F_LayerSpriteAngle);
BUILTIN_FUNCTION(F_LayerSpriteBlend);
BUILTIN_FUNCTION(F_LayerSpriteAlpha);
BUILTIN_FUNCTION(F_LayerSpriteX);
BUILTIN_FUNCTION(F_LayerSpriteY);
BUILTIN_FUNCTION(F_LayerSpriteGetSprite);
BUILTIN_FUNCTION(F_LayerSpriteGetIndex);
BUILTIN_FUNCTION(F_LayerSpriteGetSpeed);
BUILTIN_FUNCTION(F_LayerSpriteGetXScale);
BUILTIN_FUNCTION(F_LayerSpriteGetYScale);
BUILTIN_FUNCTION(F_LayerSpriteGetAngle);
BUILTIN_FUNCTION(F_LayerSpriteGetBlend);
BUILTIN_FUNCTION(F_LayerSpriteGetAlpha);
BUILTIN_FUNCTION(F_LayerSpriteGetX);
BUILTIN_FUNCTION(F_LayerSpriteGetY);
