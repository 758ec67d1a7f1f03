// The sprite information built-ins: where a frame lies in its texture and which texture it uses.
#include "Files/Function/SpriteInfoBuiltins.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"

#include <cmath>

namespace {

const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);
constexpr char kNoSprite[] = "Trying to get texture from non-existing sprite.";
// The UV array of nothing: the whole texture, no offset, unscaled.
constexpr double kDefaultUVs[8] = {0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0};

// The sprite argument, bounded by the table; null (with the message) for a deleted one.
CSprite* SpriteOrError(RValue* args)
{
    const int32_t index = KVGetRef(args, 0, kSpriteTag, Sprite_SlotCount(), nullptr, false, false);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        VM_Error(kNoSprite);
    }
    return sprite;
}

int32_t Subimage(RValue* args)
{
    return static_cast<int32_t>(std::trunc(KVGetFloat(args, 1)));
}

}  // namespace

void Sprite_MakeUVArray(RValue& result, const TPageEntry* entry)
{
    const CTexture* texture =
        entry != nullptr ? GR_Texture_Get(entry->texture, true, false, false, true) : nullptr;
    if (texture == nullptr) {
        Array_CreateMixed(result, 8, kDefaultUVs, nullptr);
        return;
    }
    // The page's sides as the record keeps their reciprocals, products in single precision.
    const float u = texture->texelWidth;
    const float v = texture->texelHeight;
    const double uvs[8] = {static_cast<float>(entry->x) * u,
                           static_cast<float>(entry->y) * v,
                           static_cast<float>(entry->x + entry->width) * u,
                           static_cast<float>(entry->y + entry->height) * v,
                           static_cast<double>(entry->xOffset),
                           static_cast<double>(entry->yOffset),
                           static_cast<double>(entry->cropWidth) / entry->originalWidth,
                           static_cast<double>(entry->cropHeight) / entry->originalHeight};
    Array_CreateMixed(result, 8, uvs, nullptr);
}

BUILTIN_FUNCTION(F_SpriteGetUvs)
{
    int32_t subimage = Subimage(args);
    if (subimage < 0) {
        if (self == nullptr || self->kind != OBJECT_KIND_INSTANCE) {
            VM_Error("sprite_get_uvs() can only be called with a negative index from an instance\n");
            return;
        }
        subimage = static_cast<int32_t>(std::floor(self->GetImageIndexForDraw()));
    }
    const CSprite* sprite = SpriteOrError(args);
    if (sprite == nullptr) {
        return;
    }
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        VM_Error("sprite_get_uvs: not supported for non-bitmap sprites");
        return;
    }
    // A sprite without frames has no entry (no wrapping by zero).
    const TPageEntry* entry = nullptr;
    if (sprite->frameCount > 0 && sprite->tpes != nullptr) {
        int32_t frame = subimage % sprite->frameCount;
        frame += frame < 0 ? sprite->frameCount : 0;
        entry = sprite->tpes[frame];
    }
    Sprite_MakeUVArray(result, entry);
}

BUILTIN_FUNCTION(F_SpriteGetTexture)
{
    const int32_t subimage = Subimage(args);
    const CSprite* sprite = SpriteOrError(args);
    if (sprite == nullptr) {
        return;
    }
    if (sprite->kind == SPRITE_KIND_SWF || sprite->kind == SPRITE_KIND_SVG) {
        result = RValue_MakeReal(-1.0);
        VM_Error("sprite_get_texture: not supported for vector sprites");
        return;
    }
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        result = RValue_MakeReal(-1.0);
        VM_Error("sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    const int64_t value = sprite->GetTexture(subimage);
    if (value != -1 && sprite->tpes != nullptr) {
        result = GR_TPE_ToValue(reinterpret_cast<TPageEntry*>(static_cast<intptr_t>(value)));
        return;
    }
    result = RValue_MakePtr(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}
