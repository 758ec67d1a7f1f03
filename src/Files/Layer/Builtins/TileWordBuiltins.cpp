// TileWordBuiltins: taking tile data words apart and putting them together, and the global tile mask.
#include "Files/Layer/Builtins/TileWordBuiltins.h"

#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"

namespace {

// Everything but the index: what tile_set_empty and tile_set_index keep.
constexpr uint32_t kAboveIndex = ~TILE_INDEX_MASK;
// A flag argument counts as set above one half.
constexpr float kFlagThreshold = 0.5f;

// The setters hand the word back read as signed: bit 31 gives a negative number.
RValue SignedWord(uint32_t word)
{
    return RValue_MakeReal(static_cast<int32_t>(word));
}

// The count check of the getters, whose texts carry an older prefix than their names.
bool GetterCountIs(int argc, const char* name)
{
    if (argc == 1) {
        return true;
    }
    VM_Error("tilemap_tile_get_%s() - wrong number of arguments", name);
    return false;
}

void SetBit(RValue& result, int argc, RValue* args, uint32_t bit)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    const auto word = static_cast<uint32_t>(KVGetInt32(args, 0));
    result = SignedWord(KVGetFloat(args, 1) > kFlagThreshold ? word | bit : word & ~bit);
}

void GetBit(RValue& result, int argc, RValue* args, const char* name, uint32_t bit)
{
    result = RValue_MakeReal(-1.0);
    if (GetterCountIs(argc, name)) {
        result = RValue_MakeReal((static_cast<uint32_t>(KVGetInt32(args, 0)) & bit) != 0 ? 1.0 : 0.0);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_TileSetEmpty)
{
    result = RValue_MakeReal(-1.0);
    if (LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        result = SignedWord(static_cast<uint32_t>(KVGetInt32(args, 0)) & kAboveIndex);
    }
}

BUILTIN_FUNCTION(F_TileSetIndex)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    const auto word = static_cast<uint32_t>(KVGetInt32(args, 0));
    // The index is not masked: a large or negative one reaches the bits above the index field.
    const auto index = static_cast<uint32_t>(KVGetInt32(args, 1));
    result = SignedWord(index | (word & kAboveIndex));
}

BUILTIN_FUNCTION(F_TileSetMirror)
{
    SetBit(result, argc, args, TILE_MIRROR_BIT);
}

BUILTIN_FUNCTION(F_TileSetFlip)
{
    SetBit(result, argc, args, TILE_FLIP_BIT);
}

BUILTIN_FUNCTION(F_TileSetRotate)
{
    SetBit(result, argc, args, TILE_ROTATE_BIT);
}

BUILTIN_FUNCTION(F_TileGetEmpty)
{
    result = RValue_MakeReal(-1.0);
    if (GetterCountIs(argc, "empty")) {
        result = RValue_MakeReal((static_cast<uint32_t>(KVGetInt32(args, 0)) & TILE_INDEX_MASK) == 0 ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_TileGetIndex)
{
    result = RValue_MakeReal(-1.0);
    if (GetterCountIs(argc, "index")) {
        result = RValue_MakeReal(static_cast<uint32_t>(KVGetInt32(args, 0)) & TILE_INDEX_MASK);
    }
}

BUILTIN_FUNCTION(F_TileGetMirror)
{
    GetBit(result, argc, args, "mirror", TILE_MIRROR_BIT);
}

BUILTIN_FUNCTION(F_TileGetFlip)
{
    GetBit(result, argc, args, "flip", TILE_FLIP_BIT);
}

BUILTIN_FUNCTION(F_TileGetRotate)
{
    GetBit(result, argc, args, "rotate", TILE_ROTATE_BIT);
}

BUILTIN_FUNCTION(F_TilemapSetGlobalMask)
{
    result = RValue_MakeReal(-1.0);
    if (LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        g_TilemapGlobalMask = KVGetUint32(args, 0);
    }
}

BUILTIN_FUNCTION(F_TilemapGetGlobalMask)
{
    result = RValue_MakeReal(g_TilemapGlobalMask);
}
