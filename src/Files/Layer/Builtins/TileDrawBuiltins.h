// TileDrawBuiltins: draw_tile and draw_tilemap, the immediate drawing of one tile or a whole tilemap outside the layer drawing.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_DrawTile);
BUILTIN_FUNCTION(F_DrawTilemap);
