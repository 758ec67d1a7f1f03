// The engine texture table: the seams the renderer core calls until the table exists.
#pragma once

#include <cstdint>

// Empties the engine texture table (graphics initialisation). No table yet: nothing to do.
void GR_Texture_ClearTable();
// Creates the default 1 x 1 white engine texture that primitives without a texture draw with, and
// returns its id; -1 until the engine texture table exists.
int32_t GR_Texture_CreateDefaultWhite();
// Frees the default white engine texture (shutdown).
void GR_Texture_FreeDefaultWhite(int32_t id);
