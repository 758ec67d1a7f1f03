// LayerBackgroundBuiltins: background elements' creation, lookup, removal and their field setters and getters.
#include "Files/Layer/Builtins/LayerBackgroundBuiltins.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Platform/MemoryManager.h"

namespace {

// Lets scripts create, find, remove, change and read background elements on the layers of the
// target room. Each built-in first sets the result for failure, then tests the argument count, and
// only then looks up the layer or element. Most setters and getters differ just in the small
// function they hand to SetField or GetField, which do the checks and the lookup and call it only
// when the background exists. The state is kept in the element's data record, so a setter's value
// is what the matching getter later reads.
constexpr uint32_t kSpriteRefTag = 0x01000001;
// A new background is opaque white: all 32 bits set.
constexpr uint32_t kWhiteBlend = 0xFFFFFFFF;

// The background record of the element the first argument names; null for any other element.
CLayerBackgroundData* BackgroundFromArg(RValue* args)
{
    // The search is limited to the background kind, which is what makes the downcast below valid.
    CLayerElement* element = LayerRule_FindFamilyElement(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_BACKGROUND);
    return element != nullptr ? static_cast<CLayerBackgroundElement*>(element)->data : nullptr;
}

// The setter pattern: preset -1, two arguments, silent when the background is not found.
template <typename Store>
void SetField(RValue& result, int argc, RValue* args, Store store)
{
    // The result stays -1 after a successful store too, so a script can't tell from it whether the
    // background was found.
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (CLayerBackgroundData* data = BackgroundFromArg(args)) {
        store(*data, args);
    }
}

// The getter pattern: -1 for a wrong count, else the getter's own default unless the background is found.
template <typename Read>
void GetField(RValue& result, int argc, RValue* args, double fallback, Read read)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    // Replaces the -1 before the lookup, so from here on a missing background gives the fallback:
    // 1 for a scale, 0 for alpha.
    result = RValue_MakeReal(fallback);
    if (const CLayerBackgroundData* data = BackgroundFromArg(args)) {
        result = RValue_MakeReal(read(*data));
    }
}

// Fields not set here, such as the tiling flags, stretch and the image index, rely on the cleared
// allocation to start at 0. The caller attaches the record to an element.
CLayerBackgroundData* NewBackgroundData(int32_t sprite)
{
    auto* data = static_cast<CLayerBackgroundData*>(MEMORY_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
    data->visible = 1;
    data->spriteIndex = sprite;
    data->xscale = 1.0f;
    data->yscale = 1.0f;
    data->blend = kWhiteBlend;
    data->alpha = 1.0f;
    data->imageSpeed = 1.0f;
    return data;
}

}  // namespace

BUILTIN_FUNCTION(F_LayerBackgroundCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_RequireTargetLayer(args, 0, &room);
    if (layer == nullptr) {
        return;
    }
    // Allocated only once the layer is known, so a failed lookup leaves no element without an
    // owner.
    CLayerBackgroundElement* element = Layer_NewBackgroundElement();
    // The record has to be in place before the element is added, because adding it to the running
    // room also builds its run-time parts.
    element->data = NewBackgroundData(KVGetInt32(args, 1));
    // Only the room being run builds run-time parts; another room's are built on entry.
    result = RValue_MakeReal(Layer_AddElement(room, layer, element, LayerRule_IsRunningRoom(room)));
}

// Gives -1 in every case, whether or not an element was destroyed.
BUILTIN_FUNCTION(F_LayerBackgroundDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        LayerRule_DestroyElement(args, 0);
    }
}

BUILTIN_FUNCTION(F_LayerBackgroundExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    // Read before the layer is tested, so the second argument is converted even when the layer is
    // missing.
    const int32_t id = KVGetInt32(args, 1);
    // The element must be a background on this very layer; one with the same id on another layer
    // gives 0.
    if (layer != nullptr && LayerRule_LayerHoldsElement(layer, id, LAYER_ELEMENT_BACKGROUND)) {
        result = RValue_MakeReal(1.0);
    }
}

// The -1 stands for a wrong count, a missing layer and a layer without a background alike.
BUILTIN_FUNCTION(F_LayerBackgroundGetId)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    if (const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0)) {
        const CLayerElement* element = LayerRule_ElementOfLayer(layer, LAYER_ELEMENT_BACKGROUND);
        result = RValue_MakeReal(element != nullptr ? element->id : -1);
    }
}

BUILTIN_FUNCTION(F_LayerBackgroundVisible)
{
    // Flags are stored as exactly 0 or 1, whatever value the script passed as a boolean.
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.visible = KVGetBool(a, 1) ? 1 : 0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundHTiled)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.htiled = KVGetBool(a, 1) ? 1 : 0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundVTiled)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.vtiled = KVGetBool(a, 1) ? 1 : 0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundStretch)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.stretch = KVGetBool(a, 1) ? 1 : 0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundXScale)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.xscale = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerBackgroundYScale)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.yscale = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerBackgroundBlend)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) {
        // Keeps the bit pattern of the signed value: -1 is stored as 0xFFFFFFFF, opaque white.
        data.blend = static_cast<uint32_t>(KVGetInt32(a, 1));
    });
}

BUILTIN_FUNCTION(F_LayerBackgroundAlpha)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.alpha = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerBackgroundIndex)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) {
        // The index is wrapped by the frame count of the sprite set at this moment. A later sprite
        // change writes only the sprite index and does not wrap the stored image index again.
        const auto frames = static_cast<float>(Sprite_GetFrameCount(data.spriteIndex));
        data.imageIndex = Math_FModPositive(KVGetFloat(a, 1), frames);
    });
}

BUILTIN_FUNCTION(F_LayerBackgroundSpeed)
{
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) { data.imageSpeed = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerBackgroundSprite)
{
    // Not checked against the sprites: a refused value's type error stores -1.
    SetField(result, argc, args, [](CLayerBackgroundData& data, RValue* a) {
        data.spriteIndex = KVGetRefUnbounded(a, 1, kSpriteRefTag, nullptr, true, false);
    });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetVisible)
{
    // A missing background reads as visible, the same as a newly created one.
    GetField(result, argc, args, 1.0, [](const CLayerBackgroundData& data) { return data.visible != 0 ? 1.0 : 0.0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetHTiled)
{
    GetField(result, argc, args, 0.0, [](const CLayerBackgroundData& data) { return data.htiled != 0 ? 1.0 : 0.0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetVTiled)
{
    GetField(result, argc, args, 0.0, [](const CLayerBackgroundData& data) { return data.vtiled != 0 ? 1.0 : 0.0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetStretch)
{
    GetField(result, argc, args, 0.0, [](const CLayerBackgroundData& data) { return data.stretch != 0 ? 1.0 : 0.0; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetXScale)
{
    GetField(result, argc, args, 1.0, [](const CLayerBackgroundData& data) { return double{data.xscale}; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetYScale)
{
    GetField(result, argc, args, 1.0, [](const CLayerBackgroundData& data) { return double{data.yscale}; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetBlend)
{
    // Converted as an unsigned number, so opaque white reads back as 4294967295 and not as the -1
    // a script may have stored. A double holds each 32-bit value exactly.
    GetField(result, argc, args, 0.0, [](const CLayerBackgroundData& data) { return static_cast<double>(data.blend); });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetAlpha)
{
    // A missing background reads as 0, fully transparent, although a new one starts at 1.
    GetField(result, argc, args, 0.0, [](const CLayerBackgroundData& data) { return double{data.alpha}; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetIndex)
{
    // Here a missing background and a wrong argument count give the same -1.
    GetField(result, argc, args, -1.0, [](const CLayerBackgroundData& data) { return double{data.imageIndex}; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetSpeed)
{
    GetField(result, argc, args, 0.0, [](const CLayerBackgroundData& data) { return double{data.imageSpeed}; });
}

BUILTIN_FUNCTION(F_LayerBackgroundGetSprite)
{
    // The answer is a sprite reference and not a real, so GetField can't be used. A reference to
    // -1 covers a wrong count, a missing background and a background whose stored sprite is -1.
    result = RValue_MakeRef(kSpriteRefTag, -1);
    if (!LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        return;
    }
    if (const CLayerBackgroundData* data = BackgroundFromArg(args)) {
        result = RValue_MakeRef(kSpriteRefTag, data->spriteIndex);
    }
}
