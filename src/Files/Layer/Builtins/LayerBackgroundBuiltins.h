// LayerBackgroundBuiltins: creating, finding, destroying, changing and reading background elements.
#pragma once

#include "Files/Code/Script.h"

// Declares the script functions for background elements. The first argument names a layer when
// creating, testing for or looking up a background, and the element itself in the other calls.
// Setters take the new value second and give -1 even on success; getters take the element alone
// and have a default for a missing background.
BUILTIN_FUNCTION(F_LayerBackgroundCreate);
BUILTIN_FUNCTION(F_LayerBackgroundDestroy);
BUILTIN_FUNCTION(F_LayerBackgroundExists);
BUILTIN_FUNCTION(F_LayerBackgroundGetId);
BUILTIN_FUNCTION(F_LayerBackgroundVisible);
BUILTIN_FUNCTION(F_LayerBackgroundHTiled);
BUILTIN_FUNCTION(F_LayerBackgroundVTiled);
BUILTIN_FUNCTION(F_LayerBackgroundStretch);
BUILTIN_FUNCTION(F_LayerBackgroundXScale);
BUILTIN_FUNCTION(F_LayerBackgroundYScale);
BUILTIN_FUNCTION(F_LayerBackgroundBlend);
BUILTIN_FUNCTION(F_LayerBackgroundAlpha);
// The value is wrapped by the current sprite's frame count, so set the sprite before the index.
BUILTIN_FUNCTION(F_LayerBackgroundIndex);
BUILTIN_FUNCTION(F_LayerBackgroundSpeed);
// Registered as layer_background_sprite and as layer_background_change.
BUILTIN_FUNCTION(F_LayerBackgroundSprite);
BUILTIN_FUNCTION(F_LayerBackgroundGetVisible);
BUILTIN_FUNCTION(F_LayerBackgroundGetHTiled);
BUILTIN_FUNCTION(F_LayerBackgroundGetVTiled);
BUILTIN_FUNCTION(F_LayerBackgroundGetStretch);
BUILTIN_FUNCTION(F_LayerBackgroundGetXScale);
BUILTIN_FUNCTION(F_LayerBackgroundGetYScale);
BUILTIN_FUNCTION(F_LayerBackgroundGetBlend);
BUILTIN_FUNCTION(F_LayerBackgroundGetAlpha);
BUILTIN_FUNCTION(F_LayerBackgroundGetIndex);
BUILTIN_FUNCTION(F_LayerBackgroundGetSpeed);
BUILTIN_FUNCTION(F_LayerBackgroundGetSprite);
