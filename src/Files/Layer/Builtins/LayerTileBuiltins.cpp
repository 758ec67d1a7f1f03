// LayerTileBuiltins: single tile elements: creation, removal, tests, and their field setters and getters.
#include "Files/Layer/Builtins/LayerTileBuiltins.h"

#include "Files/Builtins/ArrayBuiltins.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"

namespace {

// Implements the script functions for single tile elements. A call finds its tile by id in the
// target room, then reads or writes fields of that record directly, with no UI item path. The
// one-value setters and getters run through two shared patterns that check the count, look the
// tile up and call a small lambda; creation, removal, the presence test and the region have their
// own bodies. The result is set before the checks, so an early return still leaves a defined
// value.
constexpr const char* kWrongCount = "wrong number of arguments";
// The region comes back as four reals: left, top, width, height.
constexpr int32_t kRegionFields = 4;

// Looks up the element named by argument 0 and returns null when there is none. The downcast
// relies on the lookup being limited to the tile type, so the two must change together.
CLayerTileElement* TileArg(RValue* args)
{
    CLayerElement* element = LayerRule_FindFamilyElement(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_TILE);
    return static_cast<CLayerTileElement*>(element);
}

// Most members quote their name in the count text.
bool QuotedCountIs(int argc, int expected)
{
    if (argc == expected) {
        return true;
    }
    // The name comes from the running function, which lets many built-ins share this check. The
    // false result tells the caller to leave before it reads arguments that were not passed.
    VM_Error("\"%s\"() - wrong number of arguments", RFunction_GetName());
    return false;
}

// The setter pattern: preset -1, two arguments, silent for any other element.
template <typename Store>
void SetField(RValue& result, int argc, RValue* args, Store store)
{
    result = RValue_MakeReal(-1.0);
    if (!QuotedCountIs(argc, 2)) {
        return;
    }
    // The value is converted inside store, so it is not read when the tile is missing.
    if (CLayerTileElement* tile = TileArg(args)) {
        store(*tile, args);
    }
}

// The getter pattern: -1 for a wrong count, else the getter's own default unless the tile is found.
template <typename Read>
void GetField(RValue& result, int argc, RValue* args, double fallback, Read read)
{
    result = RValue_MakeReal(-1.0);
    if (!QuotedCountIs(argc, 1)) {
        return;
    }
    // Replaces the -1 once the count is right. For the x scale, a wrong count leaves -1, an
    // unknown tile gives 1 and a found tile gives its field.
    result = RValue_MakeReal(fallback);
    if (const CLayerTileElement* tile = TileArg(args)) {
        result = RValue_MakeReal(read(*tile));
    }
}

}  // namespace

// Takes layer, x, y, sprite, left, top, width and height. Fields not set here, such as alpha and
// scale, keep what Layer_NewTileElement gave them.
BUILTIN_FUNCTION(F_LayerTileCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 8, kWrongCount)) {
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (layer == nullptr) {
        // A missing layer is reported through the warning call and leaves -1, where text creation
        // passes its message to the layer lookup.
        LayerRule_Warn("could not find specified layer in current room");
        return;
    }
    CLayerTileElement* tile = Layer_NewTileElement();
    tile->spriteIndex = KVGetInt32(args, 3);
    tile->x = KVGetFloat(args, 1);
    tile->y = KVGetFloat(args, 2);
    tile->left = KVGetInt32(args, 4);
    tile->top = KVGetInt32(args, 5);
    tile->width = KVGetInt32(args, 6);
    tile->height = KVGetInt32(args, 7);
    tile->visible = 1;
    // Called last, so the tile is complete when the layer receives it; the id it returns is what
    // the other built-ins look up.
    result = RValue_MakeReal(Layer_AddElement(room, layer, tile, LayerRule_IsRunningRoom(room)));
}

// The result stays -1 after a removal as well, and the tile type is not passed on.
BUILTIN_FUNCTION(F_LayerTileDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (LayerRule_CountIs(argc, 1, kWrongCount)) {
        LayerRule_DestroyElement(args, 0);
    }
}

// Argument 0 changes meaning with the count: alone it is an element id, but with two arguments it
// is a layer and the id moves to argument 1.
BUILTIN_FUNCTION(F_LayerTileExists)
{
    result = RValue_MakeReal(0.0);
    if (argc != 1 && argc != 2) {
        VM_Error("%s() - takes one or two parameters", RFunction_GetName());
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (argc == 1) {
        // Any element of the id counts, also one waiting for removal.
        result = RValue_MakeReal(LayerRule_FindElement(room, args, 0) != nullptr ? 1.0 : 0.0);
        return;
    }
    const CLayer* layer = Layer_FindFromArg(room, args, 0);
    if (layer == nullptr) {
        return;
    }
    // This form is narrower than the one above: the element must be a tile and be held by the
    // given layer.
    const bool held = LayerRule_LayerHoldsElement(layer, KVGetInt32(args, 1), LAYER_ELEMENT_TILE);
    result = RValue_MakeReal(held ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_LayerTileAlpha)
{
    // Stored without clamping, so values outside 0 to 1 are kept.
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.alpha = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTileBlend)
{
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.blend = static_cast<uint32_t>(KVGetInt32(a, 1)); });
}

// Swaps the sprite index alone; the region keeps its old left, top, width and height.
BUILTIN_FUNCTION(F_LayerTileChange)
{
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.spriteIndex = KVGetInt32(a, 1); });
}

// Has its own body because it needs five arguments where SetField demands two. The order matches
// F_LayerTileGetRegion: entry 0 of that array is argument 1 here, and entry 3 is argument 4.
BUILTIN_FUNCTION(F_LayerTileRegion)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 5, kWrongCount)) {
        return;
    }
    if (CLayerTileElement* tile = TileArg(args)) {
        tile->left = KVGetInt32(args, 1);
        tile->top = KVGetInt32(args, 2);
        tile->width = KVGetInt32(args, 3);
        tile->height = KVGetInt32(args, 4);
    }
}

BUILTIN_FUNCTION(F_LayerTileVisible)
{
    // Only exactly 0 hides: NaN and small fractions show.
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.visible = KVGetFloat(a, 1) == 0.0f ? 0 : 1; });
}

BUILTIN_FUNCTION(F_LayerTileX)
{
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.x = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTileY)
{
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.y = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTileXScale)
{
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.xscale = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerTileYScale)
{
    SetField(result, argc, args, [](CLayerTileElement& t, RValue* a) { t.yscale = KVGetFloat(a, 1); });
}

// A missing tile reads as 0, the same as a tile whose alpha is 0.
BUILTIN_FUNCTION(F_LayerTileGetAlpha)
{
    GetField(result, argc, args, 0.0, [](const CLayerTileElement& t) { return static_cast<double>(t.alpha); });
}

BUILTIN_FUNCTION(F_LayerTileGetBlend)
{
    GetField(result, argc, args, 0.0, [](const CLayerTileElement& t) { return static_cast<double>(t.blend); });
}

// Returns an array for a found tile but the number -1 otherwise, so a script has to test the
// result before indexing it.
BUILTIN_FUNCTION(F_LayerTileGetRegion)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, kWrongCount)) {
        return;
    }
    if (const CLayerTileElement* tile = TileArg(args)) {
        // The count and the values listed after it must stay in step.
        Array_CreateReals(&result, kRegionFields, static_cast<double>(tile->left), static_cast<double>(tile->top),
                          static_cast<double>(tile->width), static_cast<double>(tile->height));
    }
}

// The fallback equals the wrong-count value, so -1 covers both cases.
BUILTIN_FUNCTION(F_LayerTileGetSprite)
{
    GetField(result, argc, args, -1.0, [](const CLayerTileElement& t) { return static_cast<double>(t.spriteIndex); });
}

BUILTIN_FUNCTION(F_LayerTileGetVisible)
{
    GetField(result, argc, args, 0.0, [](const CLayerTileElement& t) { return t.visible != 0 ? 1.0 : 0.0; });
}

BUILTIN_FUNCTION(F_LayerTileGetX)
{
    GetField(result, argc, args, 0.0, [](const CLayerTileElement& t) { return static_cast<double>(t.x); });
}

BUILTIN_FUNCTION(F_LayerTileGetY)
{
    GetField(result, argc, args, 0.0, [](const CLayerTileElement& t) { return static_cast<double>(t.y); });
}

// A missing tile gives 1, the neutral scale, as the y scale does.
BUILTIN_FUNCTION(F_LayerTileGetXScale)
{
    GetField(result, argc, args, 1.0, [](const CLayerTileElement& t) { return static_cast<double>(t.xscale); });
}

BUILTIN_FUNCTION(F_LayerTileGetYScale)
{
    GetField(result, argc, args, 1.0, [](const CLayerTileElement& t) { return static_cast<double>(t.yscale); });
}
