// Bodies of the nine vector-sprite cache built-ins; their rows sit in the graphics family's table.
#include "Files/Builtins/VectorCacheBuiltins.h"

#include <algorithm>

#include "Files/Sprite/VectorCache.h"

namespace {

// Figures are kept in 64 bits and handed to scripts as 32-bit numbers.
int32_t Narrow(int64_t bytes)
{
    return static_cast<int32_t>(std::clamp<int64_t>(bytes, INT32_MIN, INT32_MAX));
}

}  // namespace

BUILTIN_FUNCTION(F_VectorSpriteCacheLimit) { VectorCache_SetLimit(KVGetInt32(args, 0)); }

BUILTIN_FUNCTION(F_VectorSpriteCachePruneFraction)
{
    VectorCache_Settings().pruneFraction = std::clamp(KVGetFloat(args, 0), 0.0f, 1.0f);
}

BUILTIN_FUNCTION(F_VectorSpriteCachePruneAge) { VectorCache_Settings().pruneAge = KVGetInt32(args, 0); }

BUILTIN_FUNCTION(F_VectorSpriteCacheGetLimit) { RValue_SetInt32(&result, VectorCache_Settings().limit); }

BUILTIN_FUNCTION(F_VectorSpriteCacheGetPruneFraction) { RValue_SetReal(&result, VectorCache_Settings().pruneFraction); }

BUILTIN_FUNCTION(F_VectorSpriteCacheGetPruneAge)
{
    RValue_SetInt32(&result, static_cast<int32_t>(VectorCache_Settings().pruneAge));
}

BUILTIN_FUNCTION(F_VectorSpriteCacheGetUsed) { RValue_SetInt32(&result, Narrow(VectorCache_Settings().used)); }

BUILTIN_FUNCTION(F_VectorSpriteCacheGetMaxUsed) { RValue_SetInt32(&result, Narrow(VectorCache_Settings().maxUsed)); }

BUILTIN_FUNCTION(F_VectorSpriteCacheGetOldestEntryAge) { RValue_SetInt64(&result, VectorCache_GetOldestEntryAge()); }
