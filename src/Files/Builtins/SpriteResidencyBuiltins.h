// The sprite built-ins over frame textures and pixels: flushing and prefetching frames, and saving frames as PNG files.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_SpriteFlush);
BUILTIN_FUNCTION(F_SpriteFlushMulti);
BUILTIN_FUNCTION(F_SpritePrefetch);
BUILTIN_FUNCTION(F_SpritePrefetchMulti);
BUILTIN_FUNCTION(F_SpriteSave);
BUILTIN_FUNCTION(F_SpriteSaveStrip);
