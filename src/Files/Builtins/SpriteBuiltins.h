// The sprite built-ins: sprites added, copied, merged and deleted, their sizes, origins, boxes, speeds, masks and nine-slice settings.
#pragma once

#include "Files/Code/Script.h"

// Declares the entry points that scripts call to query, build, change and delete sprites.
// BUILTIN_FUNCTION gives them one common signature, so the script runtime can call them all alike.
// A body defined with the same macro reads its arguments from args and argc and the calling object
// from self, and leaves its answer in result. The declarations hold no state of their own and only
// bind names to that shape.
BUILTIN_FUNCTION(F_SpriteExists);
BUILTIN_FUNCTION(F_SpriteGetName);
BUILTIN_FUNCTION(F_SpriteGetNumber);
BUILTIN_FUNCTION(F_SpriteGetWidth);
BUILTIN_FUNCTION(F_SpriteGetHeight);
BUILTIN_FUNCTION(F_SpriteGetXOffset);
BUILTIN_FUNCTION(F_SpriteGetYOffset);
BUILTIN_FUNCTION(F_SpriteGetBBoxMode);
BUILTIN_FUNCTION(F_SpriteGetBBoxLeft);
BUILTIN_FUNCTION(F_SpriteGetBBoxRight);
BUILTIN_FUNCTION(F_SpriteGetBBoxTop);
BUILTIN_FUNCTION(F_SpriteGetBBoxBottom);
BUILTIN_FUNCTION(F_SpriteCollisionMask);
BUILTIN_FUNCTION(F_SpriteSetCacheSize);
BUILTIN_FUNCTION(F_SpriteGetTPE);
BUILTIN_FUNCTION(F_SpriteSetOffset);
BUILTIN_FUNCTION(F_SpriteSetBBoxMode);
BUILTIN_FUNCTION(F_SpriteSetBBox);
BUILTIN_FUNCTION(F_SpriteSetAlphaFromSprite);
BUILTIN_FUNCTION(F_SpriteAdd);
BUILTIN_FUNCTION(F_SpriteAddExt);
BUILTIN_FUNCTION(F_SpriteCreateFromSurface);
BUILTIN_FUNCTION(F_SpriteAddFromSurface);
BUILTIN_FUNCTION(F_SpriteReplace);
BUILTIN_FUNCTION(F_SpriteDelete);
BUILTIN_FUNCTION(F_SpriteDuplicate);
BUILTIN_FUNCTION(F_SpriteAssign);
BUILTIN_FUNCTION(F_SpriteMerge);
BUILTIN_FUNCTION(F_SpriteSetSpeed);
BUILTIN_FUNCTION(F_SpriteGetSpeedType);
BUILTIN_FUNCTION(F_SpriteGetSpeed);
BUILTIN_FUNCTION(F_SpriteGetNineSlice);
BUILTIN_FUNCTION(F_SpriteSetNineSlice);
BUILTIN_FUNCTION(F_SpriteNineSliceCreate);
