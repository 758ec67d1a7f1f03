// LayerSpriteBuiltins: sprite elements' creation, lookup, removal, frame choice and their field setters and getters.
#include "Files/Layer/Builtins/LayerSpriteBuiltins.h"

#include <cmath>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/Builtins/LayerUIItemBuiltins.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sprite/SpriteSequence.h"

namespace {

using Sprite = CLayerSpriteElement;

template <typename Store>
void Set(RValue& result, int argc, RValue* args, Store store)
{
    LayerRule_SetField<Sprite>(result, argc, args, LAYER_ELEMENT_SPRITE, -1.0, store);
}

// Getters start from -1; all but the sprite and the image index then give their own not-found value.
template <typename Read>
void Get(RValue& result, int argc, RValue* args, double notFound, Read read)
{
    LayerRule_GetField<Sprite>(result, argc, args, LAYER_ELEMENT_SPRITE, RValue_MakeReal(-1.0),
                               RValue_MakeReal(notFound),
                               [&read](const Sprite& sprite, RValue& out) { out = RValue_MakeReal(read(sprite)); });
}

// layer_sprite_x and _y: an element of a UI layer moves its item; any other stores the field.
void SetPosition(RValue& result, int argc, RValue* args, bool vertical)
{
    result = RValue_MakeReal(0.0);
    // Checked like the siblings: the value is read only when it was passed.
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    Sprite* sprite = LayerRule_FamilyElementFromArg<Sprite>(args, LAYER_ELEMENT_SPRITE);
    if (sprite == nullptr) {
        return;
    }
    float& field = vertical ? sprite->y : sprite->x;
    if (!LayerUIItem_Move(sprite, &field, args, 1, vertical)) {
        field = KVGetFloat(args, 1);
    }
}

// Through the sprite's own frames track when it has keyframes: the index wraps over them and the
// head goes to the same point of the keyframe it selects. An index that selects no keyframe of the
// store (not finite, or past a linked track's fewer keys) leaves the head where it is.
void ChooseFrame(Sprite& element, float index)
{
    const CSprite* sprite = Sprite_Get(element.spriteIndex);
    CSequenceSpriteFramesTrack* frames = sprite != nullptr ? Sprite_FramesTrack(*sprite) : nullptr;
    const int32_t keys = frames != nullptr ? frames->GetKeyframeCount() : 0;
    if (keys <= 0 || !std::isfinite(index)) {
        element.imageIndex = index;
        return;
    }
    const float wrapped = Math_FModPositive(index, static_cast<float>(keys));
    element.imageIndex = wrapped;
    const float whole = std::trunc(wrapped);
    const int32_t key = static_cast<int32_t>(whole);
    if (!(whole >= 0.0f) || key >= frames->FramesStore()->GetCount()) {
        return;
    }
    float start = 0.0f;
    float length = 0.0f;
    Sprite_SequenceKey(element.spriteIndex, key, &start, &length);
    element.headPosition = start + (wrapped - whole) * length;
}

}  // namespace

BUILTIN_FUNCTION(F_LayerSpriteCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 4, "wrong number of arguments")) {
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerRule_RequireTargetLayerOr(
        args, 0, &room, "layer_sprite_create() - could not find specified layer in current room\n");
    if (layer == nullptr) {
        return;
    }
    // Read before a record is taken, so that a reader's error leaves the pool whole. The sprite is
    // not checked: any number, or a sprite reference's index, is kept.
    const int32_t spriteIndex = KVGetInt32(args, 3);
    const float x = KVGetFloat(args, 1);
    const float y = KVGetFloat(args, 2);
    Sprite* sprite = Layer_NewSpriteElement();
    sprite->spriteIndex = spriteIndex;
    sprite->x = x;
    sprite->y = y;
    result = RValue_MakeReal(Layer_AddElement(room, layer, sprite, LayerRule_IsRunningRoom(room)));
}

BUILTIN_FUNCTION(F_LayerSpriteDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (LayerRule_CountIs(argc, 1, "wrong number of arguments")) {
        LayerRule_DestroyElement(args, 0);
    }
}

BUILTIN_FUNCTION(F_LayerSpriteExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer != nullptr && LayerRule_LayerHoldsElement(layer, KVGetInt32(args, 1), LAYER_ELEMENT_SPRITE)) {
        result = RValue_MakeReal(1.0);
    }
}

BUILTIN_FUNCTION(F_LayerSpriteGetId)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0)) {
        result = RValue_MakeReal(LayerRule_NamedElementId(layer, KVGetString(args, 1), LAYER_ELEMENT_SPRITE));
    }
}

BUILTIN_FUNCTION(F_LayerSpriteChange)
{
    Set(result, argc, args, [](Sprite& sprite, RValue* a) { sprite.spriteIndex = KVGetInt32(a, 1); });
}

BUILTIN_FUNCTION(F_LayerSpriteIndex)
{
    result = RValue_MakeReal(0.0);
    if (!LayerRule_CountIs(argc, 2, "wrong number of arguments")) {
        return;
    }
    if (Sprite* sprite = LayerRule_FamilyElementFromArg<Sprite>(args, LAYER_ELEMENT_SPRITE)) {
        ChooseFrame(*sprite, KVGetFloat(args, 1));
    }
}

BUILTIN_FUNCTION(F_LayerSpriteSpeed)
{
    Set(result, argc, args, [](Sprite& sprite, RValue* a) { sprite.imageSpeed = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerSpriteXScale)
{
    Set(result, argc, args, [](Sprite& sprite, RValue* a) { sprite.xscale = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerSpriteYScale)
{
    Set(result, argc, args, [](Sprite& sprite, RValue* a) { sprite.yscale = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerSpriteAngle)
{
    Set(result, argc, args, [](Sprite& sprite, RValue* a) { sprite.angle = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerSpriteBlend)
{
    Set(result, argc, args, [](Sprite& sprite, RValue* a) { sprite.blend = static_cast<uint32_t>(KVGetInt32(a, 1)); });
}

BUILTIN_FUNCTION(F_LayerSpriteAlpha)
{
    Set(result, argc, args, [](Sprite& sprite, RValue* a) { sprite.alpha = KVGetFloat(a, 1); });
}

BUILTIN_FUNCTION(F_LayerSpriteX)
{
    SetPosition(result, argc, args, false);
}

BUILTIN_FUNCTION(F_LayerSpriteY)
{
    SetPosition(result, argc, args, true);
}

BUILTIN_FUNCTION(F_LayerSpriteGetSprite)
{
    Get(result, argc, args, -1.0, [](const Sprite& sprite) { return static_cast<double>(sprite.spriteIndex); });
}

BUILTIN_FUNCTION(F_LayerSpriteGetIndex)
{
    Get(result, argc, args, -1.0, [](const Sprite& sprite) { return double{sprite.imageIndex}; });
}

BUILTIN_FUNCTION(F_LayerSpriteGetSpeed)
{
    Get(result, argc, args, 0.0, [](const Sprite& sprite) { return double{sprite.imageSpeed}; });
}

BUILTIN_FUNCTION(F_LayerSpriteGetXScale)
{
    Get(result, argc, args, 1.0, [](const Sprite& sprite) { return double{sprite.xscale}; });
}

BUILTIN_FUNCTION(F_LayerSpriteGetYScale)
{
    Get(result, argc, args, 1.0, [](const Sprite& sprite) { return double{sprite.yscale}; });
}

BUILTIN_FUNCTION(F_LayerSpriteGetAngle)
{
    Get(result, argc, args, 0.0, [](const Sprite& sprite) { return double{sprite.angle}; });
}

BUILTIN_FUNCTION(F_LayerSpriteGetBlend)
{
    Get(result, argc, args, 0.0, [](const Sprite& sprite) { return static_cast<double>(sprite.blend); });
}

BUILTIN_FUNCTION(F_LayerSpriteGetAlpha)
{
    Get(result, argc, args, 0.0, [](const Sprite& sprite) { return double{sprite.alpha}; });
}

BUILTIN_FUNCTION(F_LayerSpriteGetX)
{
    Get(result, argc, args, 0.0, [](const Sprite& sprite) { return double{sprite.x}; });
}

BUILTIN_FUNCTION(F_LayerSpriteGetY)
{
    Get(result, argc, args, 0.0, [](const Sprite& sprite) { return double{sprite.y}; });
}
