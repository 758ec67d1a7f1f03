// The sprite information built-ins of the graphics family (frame UVs and textures) and the UV array of a texture-page entry.
#pragma once

#include "Files/Code/Script.h"

struct TPageEntry;

BUILTIN_FUNCTION(F_SpriteGetUvs);
BUILTIN_FUNCTION(F_SpriteGetTexture);

// The result becomes the entry's eight UV values (left, top, right, bottom in its texture, offsets,
// drawn-to-original scales); the default [0, 0, 1, 1, 0, 0, 1, 1] without an entry or a texture.
void Sprite_MakeUVArray(RValue& result, const TPageEntry* entry);
