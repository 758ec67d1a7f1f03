// Sprite frame services: frame bounds, frame bitmaps read back from texture pages, run-time textures and owned entries.
#include "Files/Sprite/SpriteFrames.h"

#include <algorithm>
#include <cstring>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

// Creation flags of run-time frame textures.
constexpr uint32_t kTextureRawData = 0x80;
constexpr uint32_t kTextureSecondFlag = 0x100;

bool InRange(const CSprite& sprite, int32_t frame)
{
    return frame >= 0 && frame < sprite.frameCount;
}

// The index is checked against bitmapCount, not frameCount, because the two differ while
// Sprite_GenerateBitmaps fills the list and after it has stopped early. The bitmap stays the
// sprite's, so callers must not delete it.
CBitmap32* FrameBitmap(const CSprite& sprite, int32_t frame)
{
    return frame >= 0 && frame < sprite.bitmapCount && sprite.bitmaps != nullptr ? sprite.bitmaps[frame] : nullptr;
}

// The device texture of an entry's page, or null (no page, or only a borrowed stand-in).
D3DTexture* PageOf(const TPageEntry& entry)
{
    CTexture* page = GR_Texture_Get(entry.texture, false, true, true, false);
    if (page == nullptr || page->shared != 0) {
        return nullptr;
    }
    return page->deviceTexture;
}

// The part of an entry's rectangle that lies inside its page, with its pixels read back: whatever the
// entry says, nothing outside the page is read or sized by it.
struct PagePart {
    int32_t left = 0;  // the part's place in the entry's rectangle
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;  // width x height, null when no part of the rectangle is inside
};

// Clips the entry's rectangle to the page, in 64 bits so that the sums can't overflow, and reads
// back what is left. On a page 256 wide, an entry at x 250 with width 10 gives x0 = 250 and x1 =
// 256, so part.width is 6 and part.left is 0. An entry at x -3 with width 10 gives x0 = 0,
// part.left 3 and part.width 7.
PagePart ReadInsidePage(D3DTexture* page, const TPageEntry& entry)
{
    PagePart part;
    const int64_t x0 = std::max<int64_t>(entry.x, 0);
    const int64_t y0 = std::max<int64_t>(entry.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{entry.x} + entry.width, page->width);
    const int64_t y1 = std::min<int64_t>(int64_t{entry.y} + entry.height, page->height);
    // Without any overlap the pixels stay null, and Sprite_GenerateBitmapDataForFrame then returns
    // null instead of an all-transparent frame.
    if (x1 <= x0 || y1 <= y0) {
        return part;
    }
    part.left = static_cast<int32_t>(x0 - entry.x);
    part.top = static_cast<int32_t>(y0 - entry.y);
    part.width = static_cast<int32_t>(x1 - x0);
    part.height = static_cast<int32_t>(y1 - y0);
    part.pixels = GR_D3D_ReadPixels(page, static_cast<int32_t>(x0), static_cast<int32_t>(y0), part.width, part.height);
    return part;
}

// A pixel of the entry's rectangle: from the part inside the page, transparent outside it.
uint32_t PixelAt(const PagePart& part, int32_t sx, int32_t sy)
{
    const int32_t x = sx - part.left;
    const int32_t y = sy - part.top;
    if (x < 0 || y < 0 || x >= part.width || y >= part.height) {
        return 0;
    }
    // The block is packed: a row is part.width pixels of four bytes each, with no padding between
    // rows.
    return reinterpret_cast<const uint32_t*>(part.pixels)[static_cast<size_t>(y) * static_cast<size_t>(part.width) +
                                                          static_cast<size_t>(x)];
}

// The rectangle's pixels placed into a cleared bitmap of the frame's full size at the scale the entry
// was packed with, each target pixel taking the nearest source pixel at or left of it.
CBitmap32* PlaceFrame(const TPageEntry& entry, const PagePart& part)
{
    const int32_t w = entry.width;
    const int32_t h = entry.height;
    // fx and fy are the target size over the packed size, so w and h must not be 0; the caller has
    // already refused such entries. A rectangle packed 50 wide with cropWidth 100 gives fx = 2,
    // and an originalWidth of 64 then makes the bitmap 128 wide.
    const float fx = static_cast<float>(entry.cropWidth) / static_cast<float>(w);
    const float fy = static_cast<float>(entry.cropHeight) / static_cast<float>(h);
    // The full size is never below the crop size, even after the float is truncated, so bw -
    // cropWidth further down is at least 0 and the rectangle fits.
    const int32_t bw = std::max(static_cast<int32_t>(static_cast<float>(entry.originalWidth) * fx), int32_t{entry.cropWidth});
    const int32_t bh = std::max(static_cast<int32_t>(static_cast<float>(entry.originalHeight) * fy), int32_t{entry.cropHeight});
    auto* bitmap = new CBitmap32();
    bitmap->InitFilled(bw, bh, 0);
    if (!bitmap->IsValid()) {
        delete bitmap;
        return nullptr;
    }
    uint32_t* target = bitmap->GetPixels();
    std::memset(target, 0, static_cast<size_t>(bitmap->GetByteSize()));
    // The offset is scaled like the size, then clamped so that dx + cropWidth stays within bw and
    // the loop can't write past a row. With fx = 2, bw = 128 and cropWidth = 100, an xOffset of 10
    // gives 20, while 20 gives 40 and is held to 28.
    const int32_t dx = std::max(0, std::min(static_cast<int32_t>(entry.xOffset * fx), bw - entry.cropWidth));
    const int32_t dy = std::max(0, std::min(static_cast<int32_t>(entry.yOffset * fy), bh - entry.cropHeight));
    for (int32_t ty = 0; ty < entry.cropHeight; ++ty) {
        const int32_t sy = std::min(static_cast<int32_t>(static_cast<float>(ty) / fy), h - 1);
        for (int32_t tx = 0; tx < entry.cropWidth; ++tx) {
            // Dividing by fx and truncating repeats or skips source columns: with fx = 2, columns
            // 0 and 1 read source column 0, and column 99 reads 49. The min keeps float rounding
            // from stepping past the last column.
            const int32_t sx = std::min(static_cast<int32_t>(static_cast<float>(tx) / fx), w - 1);
            target[static_cast<size_t>(dy + ty) * static_cast<size_t>(bw) + static_cast<size_t>(dx + tx)] =
                PixelAt(part, sx, sy);
        }
    }
    return bitmap;
}

}  // namespace

// out must have room for four floats. It is zeroed first, so each early return leaves an empty
// box.
void Sprite_GetFrameBounds(const CSprite& sprite, float* out, int32_t frame)
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!InRange(sprite, frame) || sprite.kind == SPRITE_KIND_SWF || sprite.kind == SPRITE_KIND_SVG) {
        // Vector frame bounds come with the vector shape data.
        return;
    }
    // An entry list takes precedence over bitmaps: once there is one, a null entry leaves the box
    // at zero and the frame's bitmap is not consulted.
    if (sprite.tpes != nullptr) {
        const TPageEntry* entry = sprite.tpes[frame];
        if (entry != nullptr) {
            out[BOX_LEFT] = entry->xOffset;
            out[BOX_TOP] = entry->yOffset;
            // Right and bottom lie one past the last pixel: xOffset 3 and width 10 give right 13.
            out[BOX_RIGHT] = static_cast<float>(entry->xOffset + entry->width);
            out[BOX_BOTTOM] = static_cast<float>(entry->yOffset + entry->height);
        }
        return;
    }
    if (const CBitmap32* bitmap = FrameBitmap(sprite, frame)) {
        bitmap->GetOpaqueBounds(&out[BOX_LEFT], &out[BOX_TOP], &out[BOX_RIGHT], &out[BOX_BOTTOM]);
    }
}

// The caller owns the result. The pixels go from the device texture through a temporary block into
// the new bitmap; the sprite's own bitmap list is neither read nor changed.
CBitmap32* Sprite_GenerateBitmapDataForFrame(const CSprite& sprite, int32_t frame)
{
    if (sprite.kind != SPRITE_KIND_BITMAP || !InRange(sprite, frame) || sprite.tpes == nullptr) {
        return nullptr;
    }
    const TPageEntry* entry = sprite.tpes[frame];
    // An entry without size has no pixels to scale.
    if (entry == nullptr || entry->width <= 0 || entry->height <= 0 || entry->cropWidth <= 0 || entry->cropHeight <= 0) {
        return nullptr;
    }
    D3DTexture* page = PageOf(*entry);
    if (page == nullptr) {
        return nullptr;
    }
    // PixelAt indexes the block as 32-bit pixels, so a page in another format can't go through the
    // same copy.
    if (page->format != kFormatRGBA8) {
        VM_Error("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                 GR_Surface_FormatName(page->format), GR_Surface_FormatName(kFormatRGBA8));
        return nullptr;
    }
    const PagePart part = ReadInsidePage(page, *entry);
    if (part.pixels == nullptr) {
        return nullptr;
    }
    CBitmap32* bitmap = PlaceFrame(*entry, part);
    // PlaceFrame has copied what it needs, so the block is released whether or not a bitmap came
    // out.
    MEMORY_FREE(part.pixels);
    if (bitmap != nullptr) {
        bitmap->TakeRGBAOrder();
    }
    return bitmap;
}

bool Sprite_GenerateBitmaps(CSprite& sprite)
{
    if (sprite.kind != SPRITE_KIND_BITMAP || sprite.frameCount < 1) {
        return false;
    }
    // The list is about to be overwritten from slot 0 without deleting what it holds, so the
    // sprite must not have bitmaps yet.
    SUPPORT_ASSERT(sprite.bitmapCount == 0);
    void* list = MEMORY_REALLOC(sprite.bitmaps, sizeof(CBitmap32*) * static_cast<size_t>(sprite.frameCount));
    if (list == nullptr) {
        return false;
    }
    sprite.bitmaps = static_cast<CBitmap32**>(list);
    for (int32_t frame = 0; frame < sprite.frameCount; ++frame) {
        sprite.bitmaps[frame] = Sprite_GenerateBitmapDataForFrame(sprite, frame);
        if (sprite.bitmaps[frame] == nullptr) {
            return false;
        }
        // The count rises only once its slot holds a bitmap, which keeps FrameBitmap away from
        // slots not yet written. If frame 3 fails, bitmapCount is 3 and frames 0 to 2 remain
        // usable.
        sprite.bitmapCount = frame + 1;
    }
    return true;
}

TBitmap* Sprite_GetFrameTBitmap(const CSprite& sprite, int32_t frame)
{
    const CBitmap32* bitmap = sprite.kind == SPRITE_KIND_BITMAP && InRange(sprite, frame) ? FrameBitmap(sprite, frame) : nullptr;
    return bitmap != nullptr ? bitmap->ToTBitmap() : nullptr;
}

void Sprite_BuildOwnedTPEs(CSprite& sprite)
{
    if (sprite.tpes != nullptr && sprite.ownsTpes == 0) {
        return;
    }
    // Entries from an earlier call go before the list pointer is overwritten, otherwise they would
    // leak.
    sprite.FreeOwnedEntries();
    const int32_t frames = std::max(sprite.frameCount, 0);
    sprite.tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*) * static_cast<size_t>(std::max(frames, 1))));
    for (int32_t frame = 0; frame < frames; ++frame) {
        const CBitmap32* bitmap = FrameBitmap(sprite, frame);
        sprite.tpes[frame] = nullptr;
        if (bitmap == nullptr) {
            continue;
        }
        auto* entry = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
        const auto w = static_cast<int16_t>(bitmap->GetWidth());
        const auto h = static_cast<int16_t>(bitmap->GetHeight());
        // The entry copies the texture index, so the textures must exist before the entries are
        // built, and remaking them means rebuilding the entries too.
        const int32_t texture = frame < sprite.textureCount ? sprite.textures[frame] : -1;
        *entry = TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(texture)};
        sprite.tpes[frame] = entry;
    }
    sprite.ownsTpes = 1;
    sprite.ownedTpeCount = frames;
}

void Sprite_CreateTexturesFromBitmaps(CSprite& sprite, bool raw, bool flag)
{
    // The old textures go before the check below, so a sprite whose entries are not its own ends
    // up with no textures of this kind.
    sprite.FreeTextures();
    if (sprite.tpes != nullptr && sprite.ownsTpes == 0) {
        return;
    }
    const int32_t frames = std::max(sprite.frameCount, 0);
    void* list = MEMORY_REALLOC(sprite.textures, sizeof(int32_t) * static_cast<size_t>(std::max(frames, 1)));
    if (list == nullptr) {
        return;
    }
    sprite.textures = static_cast<int32_t*>(list);
    sprite.textureCount = frames;
    const uint32_t flags = (raw ? kTextureRawData : 0) | (flag ? kTextureSecondFlag : 0);
    for (int32_t frame = 0; frame < frames; ++frame) {
        CBitmap32* bitmap = FrameBitmap(sprite, frame);
        int32_t texture = -1;
        if (bitmap != nullptr && raw) {
            // Only this branch uses flags and textureFormat: the bitmap's bytes are passed on as
            // they are. The other branch leaves the conversion to GR_Texture_CreateFromBitmap.
            texture = GR_Texture_Create(bitmap->GetWidth(), bitmap->GetHeight(), reinterpret_cast<const uint8_t*>(bitmap->GetPixels()),
                                        static_cast<uint32_t>(bitmap->GetByteSize()), sprite.textureFormat, flags);
        } else if (bitmap != nullptr) {
            texture = GR_Texture_CreateFromBitmap(bitmap);
        }
        if (texture >= 0 && sprite.preload != 0) {
            GR_Texture_Preload(texture);
        }
        sprite.textures[frame] = texture;
    }
}

void Sprite_InitTextures()
{
    for (int32_t i = 0; i < Sprite_SlotCount(); ++i) {
        CSprite* sprite = Sprite_Get(i);
        if (sprite == nullptr || sprite->bitmapCount == 0 || (sprite->tpes != nullptr && sprite->ownsTpes == 0)) {
            continue;
        }
        // The order matters: the entries built next take their texture indices from the list
        // filled here.
        Sprite_CreateTexturesFromBitmaps(*sprite, false, false);
        Sprite_BuildOwnedTPEs(*sprite);
    }
}
