// The default sprite's stand-in texture, pushed down to the texture load manager, and the sprite table's listeners.
#include "Files/Sprite/SpriteDefault.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Sprite/VectorLoad.h"

namespace {

// The sprite whose first texture stands in for textures still loading (-1: none).
int32_t g_DefaultSprite = -1;

void OnSpriteDeleted(int32_t index)
{
    if (index == g_DefaultSprite) {
        Sprite_SetDefault(-1);
    }
    SpriteRequest_CancelForSprite(index);
}

// The first frame's texture, else the first run-time texture; -1 without either.
int32_t FirstTexture(const CSprite* sprite)
{
    if (sprite->tpes != nullptr && sprite->frameCount > 0 && sprite->tpes[0] != nullptr) {
        return sprite->tpes[0]->texture;
    }
    if (sprite->textureCount > 0 && sprite->textures != nullptr) {
        return sprite->textures[0];
    }
    return -1;
}

void DeleteBitmap(CBitmap32* bitmap)
{
    delete bitmap;
}

}  // namespace

void Sprite_SetDefault(int32_t index)
{
    const CSprite* sprite = Sprite_Get(index);
    g_DefaultSprite = sprite != nullptr ? index : -1;
    TextureLoadManager_Settings().defaultTexture = sprite != nullptr ? FirstTexture(sprite) : -1;
}

int32_t Sprite_GetDefault()
{
    return g_DefaultSprite;
}

void Sprite_ListenForDeletes()
{
    Sprite_SetDeleteListener(&OnSpriteDeleted);
    SpriteReleaseHooks hooks;
    hooks.freeTexture = &GR_Texture_Free;
    hooks.deleteBitmap = &DeleteBitmap;
    hooks.releaseSequence = &Sprite_ReleaseSequence;
    hooks.releaseVectorData = &Sprite_FreeVectorData;
    Sprite_SetReleaseHooks(hooks);
}
