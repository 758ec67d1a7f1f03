// FontAssetBuiltins: the resource family's font rows: fonts added from files and sprites, replaced, deleted and read.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_FontExists);
BUILTIN_FUNCTION(F_FontGetName);
BUILTIN_FUNCTION(F_FontGetFontName);
BUILTIN_FUNCTION(F_FontGetSize);
BUILTIN_FUNCTION(F_FontGetBold);
BUILTIN_FUNCTION(F_FontGetItalic);
BUILTIN_FUNCTION(F_FontGetFirst);
BUILTIN_FUNCTION(F_FontGetLast);
BUILTIN_FUNCTION(F_FontAddEnableAA);
BUILTIN_FUNCTION(F_FontAddGetEnableAA);
BUILTIN_FUNCTION(F_FontAdd);
BUILTIN_FUNCTION(F_FontAddSprite);
BUILTIN_FUNCTION(F_FontAddSpriteExt);
BUILTIN_FUNCTION(F_FontReplaceSprite);
BUILTIN_FUNCTION(F_FontReplaceSpriteExt);
BUILTIN_FUNCTION(F_FontDelete);
BUILTIN_FUNCTION(F_FontSetCacheSize);
