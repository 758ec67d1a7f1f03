// LayerTileBuiltins: single tile elements: creation, removal, tests, and their field setters and getters.
#pragma once

#include "Files/Code/Script.h"

// Declares the script entry points for single tile elements: three for creation, removal and
// testing, then setters, then getters. Most setters have a getter of the same name;
// F_LayerTileChange and F_LayerTileGetSprite are the two without such a partner.
BUILTIN_FUNCTION(F_LayerTileCreate);
BUILTIN_FUNCTION(F_LayerTileDestroy);
BUILTIN_FUNCTION(F_LayerTileExists);
BUILTIN_FUNCTION(F_LayerTileAlpha);
BUILTIN_FUNCTION(F_LayerTileBlend);
BUILTIN_FUNCTION(F_LayerTileChange);
BUILTIN_FUNCTION(F_LayerTileRegion);
BUILTIN_FUNCTION(F_LayerTileVisible);
BUILTIN_FUNCTION(F_LayerTileX);
BUILTIN_FUNCTION(F_LayerTileY);
BUILTIN_FUNCTION(F_LayerTileXScale);
BUILTIN_FUNCTION(F_LayerTileYScale);
BUILTIN_FUNCTION(F_LayerTileGetAlpha);
BUILTIN_FUNCTION(F_LayerTileGetBlend);
BUILTIN_FUNCTION(F_LayerTileGetRegion);
BUILTIN_FUNCTION(F_LayerTileGetSprite);
BUILTIN_FUNCTION(F_LayerTileGetVisible);
BUILTIN_FUNCTION(F_LayerTileGetX);
BUILTIN_FUNCTION(F_LayerTileGetY);
BUILTIN_FUNCTION(F_LayerTileGetXScale);
BUILTIN_FUNCTION(F_LayerTileGetYScale);
