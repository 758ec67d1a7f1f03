// The tile-set built-ins of the layer family: a tile set's name and its description as a struct.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TilesetGetName);
BUILTIN_FUNCTION(F_TilesetGetInfo);
