// The asset lookup built-ins (asset_get_index, asset_get_type, asset_get_ids), the asset tag built-ins and the reverse tag queries.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

// The tags argument (args[argIndex]): one string, or the string elements of an array. A missing
// element store or another kind is reported on the debug console under name, with argument number
// argIndex + 1, and gives false.
bool AssetTags_ReadTagsArgument(RValue* args, int argIndex, const char* name, std::vector<const char*>& texts);

BUILTIN_FUNCTION(F_AssetGetIndex);
BUILTIN_FUNCTION(F_AssetGetType);
BUILTIN_FUNCTION(F_AssetGetIds);
BUILTIN_FUNCTION(F_AssetAddTags);
BUILTIN_FUNCTION(F_AssetRemoveTags);
BUILTIN_FUNCTION(F_AssetHasTags);
BUILTIN_FUNCTION(F_AssetHasAnyTag);
BUILTIN_FUNCTION(F_AssetClearTags);
BUILTIN_FUNCTION(F_AssetGetTags);
BUILTIN_FUNCTION(F_TagGetAssetIds);
BUILTIN_FUNCTION(F_TagGetAssets);
