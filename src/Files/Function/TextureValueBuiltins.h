// The texture-value built-ins of the graphics family: sizes and UVs of texture values, preloading, priority, the global texture scale and group deletion.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TextureGetWidth);
BUILTIN_FUNCTION(F_TextureGetHeight);
BUILTIN_FUNCTION(F_TextureGetUvs);
BUILTIN_FUNCTION(F_TextureGlobalScale);
BUILTIN_FUNCTION(F_TexturePreload);
BUILTIN_FUNCTION(F_TextureSetPriority);
BUILTIN_FUNCTION(F_TextureGroupDelete);
