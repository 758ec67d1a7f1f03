// TilemapCellBuiltins: reading and writing tilemap cells by cell position or by room position.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TilemapGet);
BUILTIN_FUNCTION(F_TilemapSet);
BUILTIN_FUNCTION(F_TilemapGetAtPixel);
BUILTIN_FUNCTION(F_TilemapSetAtPixel);
BUILTIN_FUNCTION(F_TilemapGetCellXAtPixel);
BUILTIN_FUNCTION(F_TilemapGetCellYAtPixel);
BUILTIN_FUNCTION(F_TilemapClear);
