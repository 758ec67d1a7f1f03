// TileWordBuiltins: taking tile data words apart and putting them together, and the global tile mask.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TileSetEmpty);
BUILTIN_FUNCTION(F_TileSetIndex);
BUILTIN_FUNCTION(F_TileSetMirror);
BUILTIN_FUNCTION(F_TileSetFlip);
BUILTIN_FUNCTION(F_TileSetRotate);
BUILTIN_FUNCTION(F_TileGetEmpty);
BUILTIN_FUNCTION(F_TileGetIndex);
BUILTIN_FUNCTION(F_TileGetMirror);
BUILTIN_FUNCTION(F_TileGetFlip);
BUILTIN_FUNCTION(F_TileGetRotate);
BUILTIN_FUNCTION(F_TilemapSetGlobalMask);
BUILTIN_FUNCTION(F_TilemapGetGlobalMask);
