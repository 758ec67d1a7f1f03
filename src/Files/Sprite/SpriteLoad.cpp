// SpriteLoad: the sprite side of sprite_add_ext loads, ending each request with the status it can reach now.
#include "Files/Sprite/SpriteLoad.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/TextureLoadManager.h"

namespace {

constexpr int32_t kFramesDescribed = 2;
constexpr int32_t kFramesLoaded = 4;
constexpr int32_t kGone = 12;
constexpr int32_t kReadFailed = 13;
constexpr int32_t kDecodeFailed = 14;
constexpr int32_t kBuildFailed = 15;

}  // namespace

int32_t SpriteLoad_Advance(SpriteLoadRequest* request)
{
    const bool frames = request->description != nullptr && !request->frameFiles.empty();
    switch (request->state) {
    case kFramesDescribed:
        return frames ? kReadFailed : kGone;
    case kFramesLoaded:
        return frames ? kDecodeFailed : kGone;
    default:
        return Sprite_Exists(request->sprite) ? kBuildFailed : kGone;
    }
}
