// The texture and texture-group built-ins: residency of textures and groups, the groups' lists, load state and the load manager's mode.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TextureIsReady);
BUILTIN_FUNCTION(F_TexturePrefetch);
BUILTIN_FUNCTION(F_TextureFlush);
BUILTIN_FUNCTION(F_TextureGroupGetTextures);
BUILTIN_FUNCTION(F_TextureGroupGetSprites);
BUILTIN_FUNCTION(F_TextureGroupGetFonts);
BUILTIN_FUNCTION(F_TextureGroupGetTilesets);
BUILTIN_FUNCTION(F_TextureGroupGetNames);
BUILTIN_FUNCTION(F_TextureGroupLoad);
BUILTIN_FUNCTION(F_TextureGroupUnload);
BUILTIN_FUNCTION(F_TextureGroupGetStatus);
BUILTIN_FUNCTION(F_TextureGroupSetMode);
BUILTIN_FUNCTION(F_TextureGroupExists);
BUILTIN_FUNCTION(F_TextureDebugMessages);
