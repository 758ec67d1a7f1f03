// TilemapElementBuiltins: creating, finding and destroying tilemap elements, their tile set, place, size, masks and frame.
#include "Files/Layer/Builtins/TilemapElementBuiltins.h"

#include <algorithm>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Layer/TilemapCollision.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kTilemapRefTag = TILEMAP_REF_TAG;
constexpr uint32_t kTilesetRefTag = 0x0100000D;
constexpr uint32_t kSpriteRefTag = 0x01000001;
constexpr const char* kWrongCount = "wrong number of arguments";
constexpr const char* kNotFound = "couldn't find specified tilemap";
// The most cells a script may give one tilemap: 2^27 words are 512 MiB, far beyond any map made
// in the editor, yet a single call can no longer ask for more memory than a game has.
constexpr int64_t kMaxTilemapCells = int64_t{1} << 27;

// A tilemap of the first argument, silent when it is not found.
CLayerTilemapElement* TilemapArg(RValue* args)
{
    return LayerRule_FindTilemap(args, 0, false);
}

// The tilemap of the first argument once the count is right; null after the error or the
// not-found warning.
CLayerTilemapElement* CountedTilemapArg(int argc, RValue* args, int expected)
{
    if (!LayerRule_CountIs(argc, expected, kWrongCount)) {
        return nullptr;
    }
    CLayerTilemapElement* tilemap = TilemapArg(args);
    if (tilemap == nullptr) {
        LayerRule_Warn(kNotFound);
    }
    return tilemap;
}

// Zeroed cells for width x height, null for no cells; false (after the error) when a script asks
// for more than a tilemap may hold or the memory cannot be had.
bool NewCells(int64_t width, int64_t height, uint32_t** cells)
{
    const int64_t count = width * height;
    *cells = nullptr;
    if (count > kMaxTilemapCells) {
        VM_Error("%s() - tilemap too large", RFunction_GetName());
        return false;
    }
    if (count == 0) {
        return true;
    }
    *cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(count) * 4));
    if (*cells == nullptr) {
        VM_Error("%s() - tilemap too large", RFunction_GetName());
        return false;
    }
    return true;
}

// The collision-mask built-ins see only a tilemap that has a layer and cells; the id is the low
// 32 bits of a 64-bit read.
CLayerTilemapElement* MaskedTilemapArg(RValue* args)
{
    const auto id = static_cast<int32_t>(KVGetInt64(args, 0));
    CLayerElement* element = Layer_FindElement(Layer_GetTargetRoom(), id, nullptr);
    if (element == nullptr || element->type != LAYER_ELEMENT_TILEMAP || element->layer == nullptr) {
        return nullptr;
    }
    auto* tilemap = static_cast<CLayerTilemapElement*>(element);
    return tilemap->cells != nullptr ? tilemap : nullptr;
}

// The setter pattern of position and tile set: preset -1, two arguments, silent when not found.
template <typename Store>
void SetField(RValue& result, int argc, RValue* args, Store store)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, kWrongCount)) {
        return;
    }
    if (CLayerTilemapElement* tilemap = TilemapArg(args)) {
        store(*tilemap, args);
    }
}

template <typename Read>
void GetField(RValue& result, int argc, RValue* args, Read read)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, kWrongCount)) {
        return;
    }
    if (const CLayerTilemapElement* tilemap = TilemapArg(args)) {
        result = RValue_MakeReal(read(*tilemap));
    }
}

// Registered with one argument, yet both need two; the cells are decoded before the resize.
void Resize(RValue& result, int argc, RValue* args, bool width)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, kWrongCount)) {
        return;
    }
    CLayerTilemapElement* tilemap = TilemapArg(args);
    if (tilemap == nullptr) {
        return;
    }
    const int32_t size = KVGetInt32(args, 1);
    const int32_t newWidth = width ? size : tilemap->width;
    const int32_t newHeight = width ? tilemap->height : size;
    // The resize makes every side at least 1.
    if (int64_t{std::max(newWidth, 1)} * std::max(newHeight, 1) > kMaxTilemapCells) {
        VM_Error("%s() - tilemap too large", RFunction_GetName());
        return;
    }
    if (!Tilemap_EnsureDecoded(tilemap) || !Tilemap_Resize(tilemap, newWidth, newHeight)) {
        VM_Error("%s() - tilemap too large", RFunction_GetName());
    }
}

void TileSize(RValue& result, int argc, RValue* args, bool width)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, kWrongCount)) {
        return;
    }
    const CLayerTilemapElement* tilemap = TilemapArg(args);
    if (tilemap == nullptr) {
        return;
    }
    const CBackground* tileset = Background_Get(tilemap->tilesetIndex);
    if (tileset == nullptr) {
        VM_Error("%s() - could not find tileset for this map", RFunction_GetName());
        return;
    }
    result = RValue_MakeReal(width ? tileset->tileWidth : tileset->tileHeight);
}

// The sprite argument of the collision-mask setter: a live sprite, or -1 after the reference error.
int32_t MaskSpriteArg(RValue* args)
{
    const int32_t count = Sprite_SlotCount();
    const int32_t sprite = KVGetRef(args, 1, kSpriteRefTag, count, nullptr, false, false);
    if (sprite >= 0 && sprite < count && Sprite_Get(sprite) == nullptr) {
        // A deleted sprite's slot is as invalid as one out of range.
        VM_Error("%s argument %d invalid reference to (%s) - requested %d max is %d", RFunction_GetName(), 2,
                 Ref_GetTypeName(static_cast<int32_t>(kSpriteRefTag)), sprite, count);
        return -1;
    }
    return sprite;
}

}  // namespace

BUILTIN_FUNCTION(F_LayerTilemapCreate)
{
    result = RValue_MakeRef(kTilemapRefTag, -1);
    if (!LayerRule_CountIs(argc, 6, kWrongCount)) {
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (layer == nullptr) {
        VM_Error("%s() - could not find specified layer in current room\n", RFunction_GetName());
        return;
    }
    const int32_t tileset = KVGetInt32(args, 3);
    const float x = KVGetFloat(args, 1);
    const float y = KVGetFloat(args, 2);
    // Negative sizes hold no cells: such a tilemap is 0 by 0.
    const int32_t width = std::max(KVGetInt32(args, 4), 0);
    const int32_t height = std::max(KVGetInt32(args, 5), 0);
    uint32_t* cells = nullptr;
    if (!NewCells(width, height, &cells)) {
        return;
    }
    CLayerTilemapElement* tilemap = Layer_NewTilemapElement();
    tilemap->tilesetIndex = tileset;
    tilemap->x = x;
    tilemap->y = y;
    tilemap->width = width;
    tilemap->height = height;
    tilemap->cells = cells;
    result = RValue_MakeRef(kTilemapRefTag, Layer_AddElement(room, layer, tilemap, LayerRule_IsRunningRoom(room)));
}

BUILTIN_FUNCTION(F_LayerTilemapDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (LayerRule_CountIs(argc, 1, kWrongCount)) {
        LayerRule_DestroyElement(args, 0);
    }
}

BUILTIN_FUNCTION(F_LayerTilemapExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 2, kWrongCount)) {
        return;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        LayerRule_Warn("specified tilemap not found");
        return;
    }
    const bool held = LayerRule_LayerHoldsElement(layer, KVGetInt32(args, 1), LAYER_ELEMENT_TILEMAP);
    result = RValue_MakeReal(held ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_LayerTilemapGetId)
{
    result = RValue_MakeRef(kTilemapRefTag, -1);
    if (!LayerRule_CountIs(argc, 1, kWrongCount)) {
        return;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        LayerRule_Warn("specified tilemap not found");
        return;
    }
    auto* tilemap = static_cast<CLayerTilemapElement*>(LayerRule_ElementOfLayer(layer, LAYER_ELEMENT_TILEMAP));
    if (tilemap != nullptr) {
        Tilemap_EnsureDecoded(tilemap);
        result = RValue_MakeRef(kTilemapRefTag, tilemap->id);
    }
}

BUILTIN_FUNCTION(F_LayerTilemapGetColmask)
{
    result = RValue_MakeRef(kSpriteRefTag, -1);
    // Without the count check the argument would be read past those passed.
    if (!LayerRule_CountIs(argc, 1, kWrongCount)) {
        return;
    }
    const CLayerTilemapElement* tilemap = MaskedTilemapArg(args);
    if (tilemap == nullptr) {
        return;
    }
    if (tilemap->collisionMask >= 0) {
        result = RValue_MakeRef(kSpriteRefTag, tilemap->collisionMask);
    } else if (const CBackground* tileset = Background_Get(tilemap->tilesetIndex)) {
        result = RValue_MakeRef(kSpriteRefTag, tileset->collisionSprite);
    }
}

BUILTIN_FUNCTION(F_LayerTilemapSetColmask)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, kWrongCount)) {
        return;
    }
    CLayerTilemapElement* tilemap = MaskedTilemapArg(args);
    if (tilemap == nullptr) {
        return;
    }
    const int32_t spriteIndex = MaskSpriteArg(args);
    const CSprite* sprite = Sprite_Get(spriteIndex);
    const CBackground* tileset = Background_Get(tilemap->tilesetIndex);
    const CSprite* own = tileset != nullptr ? Sprite_Get(tileset->collisionSprite) : nullptr;
    if (sprite == nullptr || own == nullptr) {
        return;
    }
    if (sprite->width != own->width || sprite->height != own->height) {
        VM_Error("layer_tilemap_set_colmask size mismatch, expecting %d by %d and received %d by %d\n", own->width,
                 own->height, sprite->width, sprite->height);
    }
    tilemap->collisionMask = spriteIndex;
    result = RValue_MakeReal(0.0);
}

BUILTIN_FUNCTION(F_TilemapTileset)
{
    // Not checked: the cells' indices now refer to the new tile set.
    SetField(result, argc, args, [](CLayerTilemapElement& t, RValue* a) { t.tilesetIndex = KVGetInt32(a, 1); });
}

BUILTIN_FUNCTION(F_TilemapGetTileset)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, kWrongCount)) {
        return;
    }
    const CLayerTilemapElement* tilemap = TilemapArg(args);
    result = RValue_MakeRef(kTilesetRefTag, tilemap != nullptr ? tilemap->tilesetIndex : -1);
}

BUILTIN_FUNCTION(F_TilemapX)
{
    SetField(result, argc, args, [](CLayerTilemapElement& t, RValue* a) { t.x = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_TilemapY)
{
    SetField(result, argc, args, [](CLayerTilemapElement& t, RValue* a) { t.y = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_TilemapGetX)
{
    GetField(result, argc, args, [](const CLayerTilemapElement& t) { return static_cast<double>(t.x); });
}

BUILTIN_FUNCTION(F_TilemapGetY)
{
    GetField(result, argc, args, [](const CLayerTilemapElement& t) { return static_cast<double>(t.y); });
}

BUILTIN_FUNCTION(F_TilemapGetWidth)
{
    GetField(result, argc, args, [](const CLayerTilemapElement& t) { return static_cast<double>(t.width); });
}

BUILTIN_FUNCTION(F_TilemapGetHeight)
{
    GetField(result, argc, args, [](const CLayerTilemapElement& t) { return static_cast<double>(t.height); });
}

BUILTIN_FUNCTION(F_TilemapSetWidth)
{
    Resize(result, argc, args, true);
}

BUILTIN_FUNCTION(F_TilemapSetHeight)
{
    Resize(result, argc, args, false);
}

BUILTIN_FUNCTION(F_TilemapGetTileWidth)
{
    TileSize(result, argc, args, true);
}

BUILTIN_FUNCTION(F_TilemapGetTileHeight)
{
    TileSize(result, argc, args, false);
}

BUILTIN_FUNCTION(F_TilemapSetMask)
{
    result = RValue_MakeReal(-1.0);
    CLayerTilemapElement* tilemap = CountedTilemapArg(argc, args, 2);
    if (tilemap == nullptr) {
        return;
    }
    tilemap->mask = KVGetUint32(args, 1);
}

BUILTIN_FUNCTION(F_TilemapGetMask)
{
    result = RValue_MakeReal(-1.0);
    const CLayerTilemapElement* tilemap = CountedTilemapArg(argc, args, 1);
    if (tilemap == nullptr) {
        return;
    }
    result = RValue_MakeReal(tilemap->mask);
}

BUILTIN_FUNCTION(F_TilemapGetFrame)
{
    result = RValue_MakeReal(-1.0);
    const CLayerTilemapElement* tilemap = CountedTilemapArg(argc, args, 1);
    if (tilemap == nullptr) {
        return;
    }
    result = RValue_MakeReal(tilemap->frame);
}
