// The font built-ins of the graphics family: glyph pages, glyph caching, the font description and its distance-field and effect settings.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_FontGetTexture);
BUILTIN_FUNCTION(F_FontGetUvs);
BUILTIN_FUNCTION(F_FontCacheGlyph);
BUILTIN_FUNCTION(F_FontGetInfo);
BUILTIN_FUNCTION(F_FontEnableSdf);
BUILTIN_FUNCTION(F_FontGetSdfEnabled);
BUILTIN_FUNCTION(F_FontSdfSpread);
BUILTIN_FUNCTION(F_FontGetSdfSpread);
BUILTIN_FUNCTION(F_FontEnableEffects);
