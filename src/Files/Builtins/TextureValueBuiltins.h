// The texture-value built-ins of the graphics family: sizes and UVs of texture values, preloading, priority, the global texture scale and groups added and deleted.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TextureGetWidth);
BUILTIN_FUNCTION(F_TextureGetHeight);
BUILTIN_FUNCTION(F_TextureGetUvs);
BUILTIN_FUNCTION(F_TextureGlobalScale);
BUILTIN_FUNCTION(F_TexturePreload);
BUILTIN_FUNCTION(F_TextureSetPriority);
// A run-time group of member textures from files (save area, then bundle) or buffers, laid out by a
// definition struct or JSON text; a group left half made by an error is removed.
BUILTIN_FUNCTION(F_TextureGroupAdd);
BUILTIN_FUNCTION(F_TextureGroupDelete);
