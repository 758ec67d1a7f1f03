// TilemapElementBuiltins: creating, finding and destroying tilemap elements, their tile set, place, size, masks and frame.
#pragma once

#include "Files/Code/Script.h"

// Declares the script entry points through which a game creates, finds, destroys and adjusts
// tilemap elements on layers. BUILTIN_FUNCTION gives them one shared signature, and a body reads
// its inputs from args and leaves its answer in result, as the tile-set built-ins do.
BUILTIN_FUNCTION(F_LayerTilemapCreate);
BUILTIN_FUNCTION(F_LayerTilemapDestroy);
BUILTIN_FUNCTION(F_LayerTilemapExists);
BUILTIN_FUNCTION(F_LayerTilemapGetId);
BUILTIN_FUNCTION(F_LayerTilemapGetColmask);
BUILTIN_FUNCTION(F_LayerTilemapSetColmask);
BUILTIN_FUNCTION(F_TilemapTileset);
BUILTIN_FUNCTION(F_TilemapGetTileset);
BUILTIN_FUNCTION(F_TilemapX);
BUILTIN_FUNCTION(F_TilemapY);
BUILTIN_FUNCTION(F_TilemapGetX);
BUILTIN_FUNCTION(F_TilemapGetY);
BUILTIN_FUNCTION(F_TilemapGetWidth);
BUILTIN_FUNCTION(F_TilemapGetHeight);
BUILTIN_FUNCTION(F_TilemapSetWidth);
BUILTIN_FUNCTION(F_TilemapSetHeight);
BUILTIN_FUNCTION(F_TilemapGetTileWidth);
BUILTIN_FUNCTION(F_TilemapGetTileHeight);
BUILTIN_FUNCTION(F_TilemapSetMask);
BUILTIN_FUNCTION(F_TilemapGetMask);
BUILTIN_FUNCTION(F_TilemapGetFrame);
