// SpriteLoad: the sprite side of sprite_add_ext loads, ending each request with the status it can reach now.
#include "Files/Sprite/SpriteLoad.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sprite/SpriteRequests.h"

int32_t SpriteLoad_Advance(SpriteLoadRequest* request)
{
    const bool frames = request->description != nullptr && !request->frameFiles.empty();
    switch (request->state) {
    case kSpriteFramesDescribed:
        return frames ? kSpriteReadFailed : kSpriteGone;
    case kSpriteFramesLoaded:
        return frames ? kSpriteDecodeFailed : kSpriteGone;
    default:
        return Sprite_Exists(request->sprite) ? kSpriteBuildFailed : kSpriteGone;
    }
}
