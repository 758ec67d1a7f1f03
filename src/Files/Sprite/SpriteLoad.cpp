// SpriteLoad: sprite_add_ext loads from file read to decoded frames, each completion under the request list's lock.
#include "Files/Sprite/SpriteLoad.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/SkeletonBackgroundLoad.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Base/LoadSave.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/ImageKinds.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Decodes carry no priority on this platform's job manager.
constexpr int32_t kDecodePriority = 0;
// Pages are made as 8-bit RGBA textures.
constexpr uint32_t kFormatRGBA8 = 6;
// Entries of decoded frames name their page later, when the sprite makes it.
constexpr int16_t kNoPageYet = -1;

// The decoder's name in the message of a decode that could not start; null for data of no known kind.
const char* DecoderName(ImageKind kind)
{
    switch (kind) {
    case ImageKind::PNG: return "PNG";
    case ImageKind::QOI: return "QIOF";
    case ImageKind::GIF: return "GIF";
    case ImageKind::JPEG: return "JPEG";
    default: return nullptr;
    }
}

void OnBundleRead(void* block, uint32_t size, void* user)
{
    SpriteLoad_FileRead(block, size, SpriteRequest_UserAsId(user));
}

void OnDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user)
{
    SpriteLoad_Decoded(pixels, width, height, SpriteRequest_UserAsId(user));
}

struct FileRead {
    void* block;
    uint32_t size;
    bool taken;
};

void TakeFile(SpriteLoadRequest* request, void* context)
{
    auto* read = static_cast<FileRead*>(context);
    if (request == nullptr) {
        return;
    }
    if (read->block == nullptr || read->size == 0) {
        request->state = kSpriteReadFailed;
        return;
    }
    request->fileData = static_cast<uint8_t*>(read->block);
    request->fileSize = read->size;
    read->taken = true;
    SpriteLoad_StartDecode(request);
}

// The opaque rectangle of columns [x0, x0 + w) as {minx, maxx, miny, maxy}; false when it has none.
bool OpaqueBounds(const uint8_t* pixels, int32_t width, int32_t height, int32_t x0, int32_t w, int32_t* out)
{
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + (static_cast<int64_t>(y) * width + x0) * kImageBytesPerPixel;
        for (int32_t x = 0; x < w; ++x) {
            if (row[x * kImageBytesPerPixel + 3] != 0) {
                minX = std::min(minX, x0 + x);
                maxX = std::max(maxX, x0 + x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    out[0] = minX, out[1] = maxX, out[2] = minY, out[3] = maxY;
    return minX <= maxX;
}

struct Decoded {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
};

// The frames' entries and box into the request. A frame without opaque pixels gets a 1 x 1 entry on
// its own transparent first texel, which draws nothing, and leaves the box alone.
void DescribeFrames(SpriteLoadRequest* request, const Decoded& image)
{
    const int32_t frames = std::max(request->imageCount, 1);
    const int32_t fw = image.width / frames;
    float box[4] = {static_cast<float>(INT32_MAX), static_cast<float>(INT32_MIN), static_cast<float>(INT32_MAX),
                    static_cast<float>(INT32_MIN)};
    for (int32_t i = 0; i < frames; ++i) {
        int32_t b[4];
        auto* entry = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
        const auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
        if (OpaqueBounds(image.pixels, image.width, image.height, i * fw, fw, b)) {
            const int32_t w = b[1] - b[0] + 1, h = b[3] - b[2] + 1;
            *entry = TPageEntry{s16(b[0]), s16(b[2]), s16(w), s16(h), s16(b[0] - i * fw), s16(b[2]),
                                s16(w),    s16(h),    s16(fw), s16(image.height), kNoPageYet};
            box[0] = std::min(box[0], static_cast<float>(b[0] - i * fw));
            box[1] = std::max(box[1], static_cast<float>(b[1] - i * fw));
            box[2] = std::min(box[2], static_cast<float>(b[2]));
            box[3] = std::max(box[3], static_cast<float>(b[3]));
        } else {
            *entry = TPageEntry{s16(i * fw), 0, 1, 1, 0, 0, 1, 1, s16(fw), s16(image.height), kNoPageYet};
        }
        request->frameEntries.push_back(entry);
    }
    const bool any = box[0] <= box[1];
    for (int k = 0; k < 4; ++k) {
        request->box[k] = any ? box[k] : 0.0f;
    }
}

void TakeDecoded(SpriteLoadRequest* request, void* context)
{
    auto* image = static_cast<Decoded*>(context);
    if (request == nullptr) {
        return;
    }
    // More frames than columns would make frames 0 pixels wide: the load fails.
    // Entries hold 16-bit sizes.
    if (image->pixels == nullptr || image->width < std::max(request->imageCount, 1) || image->width > INT16_MAX ||
        image->height > INT16_MAX) {
        request->state = kSpriteDecodeFailed;
        return;
    }
    DescribeFrames(request, *image);
    request->decodedWidth = image->width;
    request->decodedHeight = image->height;
    // The page is made from these pixels: a texture made from the file would keep reading the file's
    // block, which the request frees.
    request->decodedPixels = image->pixels;
    image->pixels = nullptr;
    request->state = kSpriteImagesReady;
}

// The request's skeleton becomes the sprite's once its pages have their textures.
bool ApplySkeleton(SpriteLoadRequest* request)
{
    CSprite* sprite = Sprite_Get(request->sprite);
    CSkeletonSprite* record = request->skeleton;
    record->CreatePageTextures(request);
    if (sprite == nullptr || !record->IsValid()) {
        return false;
    }
    request->skeleton = nullptr;
    SpriteSkeleton_Adopt(*sprite, record);
    Sprite_InvalidateInstanceBBoxes(sprite->index);
    return true;
}

// A skeleton load's steps: its page files are read, then its pages made and the sprite filled.
int32_t AdvanceSkeleton(SpriteLoadRequest* request)
{
    switch (request->state) {
    case kSpriteFramesDescribed:
        return SkeletonLoad_ReadPages(request);
    case kSpriteFramesLoaded:
        return SkeletonLoad_DecodePages(request);
    default:
        if (!Sprite_Exists(request->sprite)) {
            return kSpriteGone;
        }
        return ApplySkeleton(request) ? kSpriteSucceeded : kSpriteBuildFailed;
    }
}

}  // namespace

int32_t SpriteLoad_Advance(SpriteLoadRequest* request)
{
    if (request->skeleton != nullptr) {
        return AdvanceSkeleton(request);
    }
    const bool frames = request->description != nullptr && !request->frameFiles.empty();
    switch (request->state) {
    case kSpriteFramesDescribed:
        return frames ? kSpriteReadFailed : kSpriteGone;
    case kSpriteFramesLoaded:
        return frames ? kSpriteDecodeFailed : kSpriteGone;
    default:
        if (!Sprite_Exists(request->sprite)) {
            return kSpriteGone;
        }
        return SpriteLoad_Apply(request) ? kSpriteSucceeded : kSpriteBuildFailed;
    }
}

bool SpriteLoad_Start(CSprite& sprite, const char* name, int32_t frames, int32_t xorigin, int32_t yorigin,
                      bool preload, bool fromBundle)
{
    auto* request = new SpriteLoadRequest(name, sprite.index, frames < 1 ? 1 : frames, xorigin, yorigin, preload);
    const int32_t id = request->id;
    SpriteRequest_Process(request);
    if (SpriteLoad_HasExtension(name, ".json")) {
        // The request holds the record from here; the files are read in the background.
        CSkeletonSprite::CreateFromFile(name, id)->Release();
        return true;
    }
    if (!fromBundle) {
        uint32_t size = 0;
        void* block = LoadSave_ReadSaveFile(name, &size);
        SpriteLoad_FileRead(block, size, id);
    } else if (!LoadSave_ReadBundleFileAsync(name, OnBundleRead, SpriteRequest_IdAsUser(id))) {
        SpriteLoad_FileRead(nullptr, 0, id);
    }
    return true;
}

void SpriteLoad_FileRead(void* block, uint32_t size, int32_t requestId)
{
    FileRead read{block, size, false};
    SpriteRequest_Visit(requestId, TakeFile, &read);
    if (!read.taken) {
        MEMORY_FREE(block);
    }
}

void SpriteLoad_StartDecode(SpriteLoadRequest* request)
{
    const uint8_t* data = request->fileData;
    const uint32_t size = request->fileSize;
    if (!Image_DecodeAsyncByKind(data, size, OnDecoded, SpriteRequest_IdAsUser(request->id), kDecodePriority)) {
        if (const char* kind = DecoderName(Image_KindOf(data, size))) {
            DebugConsole->Output("sprite_add_ext() - couldn't decompress %s\n", kind);
        }
        request->state = kSpriteDecodeFailed;
    }
}

void SpriteLoad_Decoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId)
{
    Decoded image{pixels, width, height};
    SpriteRequest_Visit(requestId, TakeDecoded, &image);
    Image_FreePixels(image.pixels);
}

bool SpriteLoad_Apply(SpriteLoadRequest* request)
{
    CSprite* sprite = Sprite_Get(request->sprite);
    const int32_t frames = std::max(request->imageCount, 1);
    if (sprite == nullptr || static_cast<int32_t>(request->frameEntries.size()) != frames) {
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(request->decodedWidth) * request->decodedHeight * kImageBytesPerPixel;
    const int32_t texture = request->decodedPixels == nullptr || bytes > UINT32_MAX
                                ? -1
                                : GR_Texture_Create(request->decodedWidth, request->decodedHeight, request->decodedPixels,
                                                    static_cast<uint32_t>(bytes), kFormatRGBA8, 0);
    Image_FreePixels(request->decodedPixels);
    request->decodedPixels = nullptr;
    if (texture < 0) {
        return false;
    }
    Sprite_ClearKeepingSlot(*sprite);
    sprite->transparent = 0;
    sprite->smooth = 0;
    sprite->frameCount = frames;
    sprite->width = request->decodedWidth / frames;
    sprite->height = request->decodedHeight;
    sprite->bboxMode = 0;
    sprite->preload = 1;
    sprite->collisionKind = SPRITE_COLLISION_RECTANGLE;
    sprite->xorigin = request->xOrigin;
    sprite->yorigin = request->yOrigin;
    sprite->textures = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t)));
    sprite->textures[0] = texture;
    sprite->textureCount = 1;
    sprite->tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*) * static_cast<size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i) {
        sprite->tpes[i] = request->frameEntries[static_cast<size_t>(i)];
        sprite->tpes[i]->texture = static_cast<int16_t>(texture);
    }
    request->frameEntries.clear();
    sprite->ownsTpes = 1;
    sprite->ownedTpeCount = frames;
    sprite->ComputeBoundingRadius();
    // The request's box is left, right, top, bottom.
    sprite->bbox[0] = request->box[0];
    sprite->bbox[1] = request->box[2];
    sprite->bbox[2] = request->box[1];
    sprite->bbox[3] = request->box[3];
    MEMORY_FREE(request->fileData);
    request->fileData = nullptr;
    request->fileSize = 0;
    Sprite_InvalidateInstanceBBoxes(sprite->index);
    return true;
}
