// The tile-set built-ins of the layer family: a tile set's name, its description as a struct, its texture and UVs.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TilesetGetName);
BUILTIN_FUNCTION(F_TilesetGetInfo);
BUILTIN_FUNCTION(F_TilesetGetTexture);
BUILTIN_FUNCTION(F_TilesetGetUvs);
