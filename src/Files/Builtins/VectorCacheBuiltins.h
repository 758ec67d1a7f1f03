// The vector-sprite cache built-ins of the graphics family: the limit, the pruning settings and the usage figures.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_VectorSpriteCacheLimit);
BUILTIN_FUNCTION(F_VectorSpriteCachePruneFraction);
BUILTIN_FUNCTION(F_VectorSpriteCachePruneAge);
BUILTIN_FUNCTION(F_VectorSpriteCacheGetLimit);
BUILTIN_FUNCTION(F_VectorSpriteCacheGetPruneFraction);
BUILTIN_FUNCTION(F_VectorSpriteCacheGetPruneAge);
BUILTIN_FUNCTION(F_VectorSpriteCacheGetUsed);
BUILTIN_FUNCTION(F_VectorSpriteCacheGetMaxUsed);
BUILTIN_FUNCTION(F_VectorSpriteCacheGetOldestEntryAge);
