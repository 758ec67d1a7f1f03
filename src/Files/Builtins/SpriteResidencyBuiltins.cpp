// The sprite residency and saving built-ins: frame and atlas-page textures moved on and off the device, frames written as RGBA PNG files.
#include "Files/Builtins/SpriteResidencyBuiltins.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);
// The strip's background: opaque black (an engine colour).
constexpr uint32_t kStripBackground = 0x000000;

// How one residency built-in treats a sprite: its texts and what it does to one texture.
struct Residency {
    const char* name;
    bool flush;  // else prefetch
};

// The engine texture of a frame: the frame's page entry's, or its own id; -1 for none.
int32_t FrameTexture(const CSprite& sprite, int32_t frame)
{
    const int64_t value = sprite.GetTexture(frame);
    if (value == -1) {
        return -1;
    }
    if (sprite.tpes != nullptr) {
        return reinterpret_cast<const TPageEntry*>(static_cast<intptr_t>(value))->texture;
    }
    return static_cast<int32_t>(value);
}

void FlushTexture(int32_t id)
{
    CTexture* record = GR_Texture_Find(id);
    if (record != nullptr && record->shared == 0 && record->deviceTexture != nullptr) {
        GR_D3D_UnbindTexture(record->deviceTexture);
    }
}

// Makes the texture resident; its group, for the caller to refresh (-1 for none).
int32_t PrefetchTexture(int32_t id)
{
    CTexture* record = GR_Texture_Get(id, false, false, false, false);
    if (record == nullptr || record->shared != 0) {
        return -1;
    }
    if (record->deviceTexture != nullptr) {
        GR_D3D_PrefetchTexture(record->deviceTexture);
    }
    return record->group;
}

void ApplyTo(const Residency& how, int32_t id, int32_t* group)
{
    if (how.flush) {
        FlushTexture(id);
    } else {
        *group = PrefetchTexture(id);
    }
}

void ApplyToFrames(const Residency& how, const CSprite& sprite)
{
    int32_t group = -1;
    for (int32_t f = 0; f < sprite.frameCount; ++f) {
        ApplyTo(how, FrameTexture(sprite, f), &group);
    }
    if (!how.flush) {
        TextureLoadManager_RefreshGroupState(group);
    }
}

void ApplyToPages(const Residency& how, const CSprite& sprite, int32_t index)
{
    if (sprite.skeleton == nullptr) {
        DebugConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", how.name, index);
        return;
    }
    for (int32_t page = 0; page < sprite.skeleton->GetAtlasPageCount(); ++page) {
        const int32_t texture = sprite.skeleton->GetAtlasPageTexture(page);
        if (texture < 0) {
            DebugConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", how.name, index);
            continue;
        }
        int32_t group = -1;
        ApplyTo(how, texture, &group);
        if (!how.flush) {
            TextureLoadManager_RefreshGroupState(group);
        }
    }
}

bool IsVector(const CSprite& sprite)
{
    return sprite.kind == SPRITE_KIND_SWF || sprite.kind == SPRITE_KIND_SVG;
}

// A found sprite: its frames handled (true), or its pages for a skeleton and nothing for a vector
// sprite (false: the caller answers -1 and an array walk ends).
bool ApplyToFound(const Residency& how, const CSprite& sprite, int32_t index)
{
    if (IsVector(sprite)) {
        DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", how.name, index);
        return false;
    }
    if (sprite.kind == SPRITE_KIND_SKELETON) {
        ApplyToPages(how, sprite, index);
        return false;
    }
    ApplyToFrames(how, sprite);
    return true;
}

// The sprite of args[i], or null after the "not found" line.
const CSprite* FindSprite(const Residency& how, RValue* args, int32_t i, int32_t* index)
{
    *index = KVGetRef(args, i, kSpriteTag, Sprite_SlotCount(), nullptr, false, false);
    const CSprite* sprite = Sprite_Get(*index);
    if (sprite == nullptr) {
        DebugConsole->Output("%s: Sprite id %d not found\n", how.name, *index);
    }
    return sprite;
}

// One sprite: 0 when its frames were handled (or it was not found), -1 for vector and skeleton sprites.
double ApplyToSprite(const Residency& how, RValue* args)
{
    int32_t index = -1;
    const CSprite* sprite = FindSprite(how, args, 0, &index);
    if (sprite == nullptr) {
        return 0.0;
    }
    if (how.flush) {
        VertexBuilder_Flush();
    }
    return ApplyToFound(how, *sprite, index) ? 0.0 : -1.0;
}

// An array of sprites: 0 when the loop ran to its end; a vector or skeleton element ends it with -1.
double ApplyToArray(const Residency& how, RValue* args)
{
    const RValue& value = args[0];
    if (value.Kind() != KIND_ARRAY) {
        DebugConsole->Output("%s: parameter should be array of sprite indices\n", how.name);
        return -1.0;
    }
    if (value.arr == nullptr || (value.arr->length > 0 && value.arr->elements == nullptr)) {
        DebugConsole->Output("%s: array parameter invalid\n", how.name);
        return -1.0;
    }
    if (how.flush) {
        VertexBuilder_Flush();
    }
    for (int32_t i = 0; i < value.arr->length; ++i) {
        int32_t index = -1;
        const CSprite* sprite = FindSprite(how, value.arr->elements, i, &index);
        if (sprite != nullptr && !ApplyToFound(how, *sprite, index)) {
            return -1.0;
        }
    }
    return 0.0;
}

// The file takes R, G, B, A bytes; frame bitmaps hold 0xAARRGGBB words.
void WritePng(const char* file, const CBitmap32& bitmap)
{
    uint8_t* rgba = bitmap.NewRGBACopy();
    if (rgba == nullptr) {
        return;
    }
    write_png_file(file, rgba, bitmap.GetWidth(), bitmap.GetHeight());
    MEMORY_FREE(rgba);
}

// The frame's own bitmap, or null (a frame outside the sprite, or no per-frame bitmaps).
const CBitmap32* FrameBitmap(const CSprite& sprite, int32_t frame)
{
    if (frame < 0 || frame >= sprite.frameCount || sprite.bitmaps == nullptr || frame >= sprite.bitmapCount) {
        return nullptr;
    }
    const CBitmap32* bitmap = sprite.bitmaps[frame];
    return bitmap != nullptr && bitmap->IsValid() ? bitmap : nullptr;
}

// Copies min(bitmap, sprite) rows and columns of the frame into the strip at column x0: a frame bitmap
// of another size is never read or written past.
void CopyIntoStrip(CBitmap32& strip, const CBitmap32& frame, int64_t x0, int32_t spriteWidth)
{
    const int64_t columns = std::min<int64_t>(frame.GetWidth(), spriteWidth);
    const int64_t rows = std::min<int64_t>(frame.GetHeight(), strip.GetHeight());
    for (int64_t y = 0; y < rows; ++y) {
        const uint32_t* from = frame.GetPixels() + y * frame.GetWidth();
        uint32_t* to = strip.GetPixels() + y * strip.GetWidth() + x0;
        std::memcpy(to, from, static_cast<size_t>(columns) * sizeof(uint32_t));
    }
}

}  // namespace

BUILTIN_FUNCTION(F_SpriteFlush)
{
    Script_ReturnReal(result, ApplyToSprite({"sprite_flush", true}, args));
}

BUILTIN_FUNCTION(F_SpriteFlushMulti)
{
    Script_ReturnReal(result, ApplyToArray({"sprite_flush_multi", true}, args));
}

BUILTIN_FUNCTION(F_SpritePrefetch)
{
    Script_ReturnReal(result, ApplyToSprite({"sprite_prefetch", false}, args));
}

BUILTIN_FUNCTION(F_SpritePrefetchMulti)
{
    Script_ReturnReal(result, ApplyToArray({"sprite_prefetch_multi", false}, args));
}

BUILTIN_FUNCTION(F_SpriteSave)
{
    const CSprite* sprite = Sprite_Get(KVGetRef(args, 0, kSpriteTag, Sprite_SlotCount(), nullptr, false, false));
    if (sprite == nullptr) {
        return;
    }
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        VM_Error("sprite_save: not supported for vector sprites");
        return;
    }
    const CBitmap32* bitmap = FrameBitmap(*sprite, KVGetInt32(args, 1));
    if (bitmap == nullptr) {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // The bitmap's own size: a bitmap smaller than the sprite is never read past.
    WritePng(KVGetString(args, 2), *bitmap);
}

BUILTIN_FUNCTION(F_SpriteSaveStrip)
{
    const CSprite* sprite = Sprite_Get(KVGetRef(args, 0, kSpriteTag, Sprite_SlotCount(), nullptr, false, false));
    if (sprite == nullptr) {
        return;
    }
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        VM_Error("sprite_save_strip: not supported for vector sprites");
        return;
    }
    const char* file = KVGetString(args, 1);
    if (file == nullptr || *file == '\0' || sprite->frameCount < 1) {
        return;
    }
    const int64_t stripWidth = int64_t{sprite->width} * sprite->frameCount;
    if (stripWidth > INT32_MAX) {
        return;
    }
    CBitmap32 strip;
    strip.InitFilled(static_cast<int32_t>(stripWidth), sprite->height, kStripBackground);
    if (!strip.IsValid()) {
        return;
    }
    for (int32_t f = 0; f < sprite->frameCount; ++f) {
        const CBitmap32* frame = FrameBitmap(*sprite, f);
        if (frame == nullptr) {
            DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        CopyIntoStrip(strip, *frame, int64_t{f} * sprite->width, sprite->width);
    }
    WritePng(file, strip);
}
