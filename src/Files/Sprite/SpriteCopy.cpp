// Sprite copies and merges: frames from bitmaps, assigned and duplicated sprites, merged frames, alpha from another sprite.
#include "Files/Sprite/SpriteCopy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Files/Sprite/SpriteFrames.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The placeholder: a circle of this radius filling a square surface of twice it (RGBA8, kFormatRGBA8).
constexpr int32_t kPlaceholderRadius = 32;
// An entry whose texture is not in its sprite's list names no texture.
constexpr int16_t kNoTexture = -1;

CBitmap32* BitmapFrom(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha)
{
    // With keepAlpha set, both flags go in as false whatever was asked, so neither background
    // removal nor smoothing touches the bitmap's own alpha. The caller owns the result and still
    // owns the TBitmap.
    auto* frame = new CBitmap32();
    frame->InitFromBitmap(bitmap, !keepAlpha && transparent, !keepAlpha && smooth, true);
    return frame;
}

CBitmap32* CopyOf(const CBitmap32& bitmap)
{
    auto* copy = new CBitmap32();
    copy->InitCopy(bitmap);
    return copy;
}

// Grows a list of count items to room items; new items take fill. The list stays when memory is short.
template <typename T>
bool GrowList(T*& list, int32_t count, int32_t room, T fill)
{
    // Room is raised to at least 1 so that an empty list never asks for zero bytes. The items are
    // moved as raw bytes, so T must be a plain value or a pointer.
    void* grown = MEMORY_REALLOC(list, sizeof(T) * static_cast<size_t>(std::max(room, 1)));
    if (grown == nullptr) {
        return false;
    }
    list = static_cast<T*>(grown);
    // Only the new slots are filled: growing from 2 items to 5 fills slots 2 to 4. The caller
    // updates its own count once the slots hold real values.
    std::fill(list + std::max(count, 0), list + room, fill);
    return true;
}

// A new texture of the same format holding what the device texture holds now; -1 when it cannot be read.
int32_t CopyTexture(int32_t id)
{
    CTexture* record = GR_Texture_Get(id, false, true, true, false);
    D3DTexture* device = record != nullptr ? record->deviceTexture : nullptr;
    if (device == nullptr) {
        return -1;
    }
    const auto w = static_cast<int32_t>(device->width);
    const auto h = static_cast<int32_t>(device->height);
    uint8_t* pixels = GR_D3D_ReadPixels(device, 0, 0, w, h);
    if (pixels == nullptr) {
        return -1;
    }
    // The product is taken in 64 bits before it is narrowed for the call. A 64 x 64 texture at 4
    // bytes a pixel gives 16384.
    const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * TextureFormat_BytesPerPixel(device->format);
    const int32_t copy = GR_Texture_Create(w, h, pixels, static_cast<uint32_t>(bytes), device->format, 0);
    MEMORY_FREE(pixels);
    return copy;
}

// Copies of the source's entries, each naming the copy of its texture (textures: the copies, in the
// order of the source's list, starting at base in the destination's list).
std::vector<TPageEntry> CopyEntries(const CSprite& source, const std::vector<int32_t>& textures, const char* error)
{
    std::vector<TPageEntry> entries;
    // An owned list has its own count, while a shared one is read as one entry per frame.
    const int32_t count = source.ownsTpes != 0 ? source.ownedTpeCount : source.frameCount;
    for (int32_t i = 0; i < count && source.tpes != nullptr; ++i) {
        const TPageEntry* from = source.tpes[i];
        TPageEntry entry = from != nullptr ? *from : TPageEntry{};
        // The copied texture id belongs to the source, so it is cleared first and replaced only
        // when a matching copy is found.
        entry.texture = kNoTexture;
        const int32_t* list = source.textures;
        const int32_t* end = list + source.textureCount;
        const int32_t wanted = from != nullptr ? from->texture : -1;
        const int32_t* at = list != nullptr ? std::find(list, end, wanted) : end;
        if (at != end && from != nullptr) {
            // The position in the source's list picks the copy at the same position. The entry
            // stores the texture id itself, not a list position, so nothing needs adding for
            // textures the destination already has.
            entry.texture = static_cast<int16_t>(textures[static_cast<size_t>(at - source.textures)]);
        } else {
            DebugConsole->Output(error, source.index);
        }
        // An entry is added even when its texture was not found, which keeps entry i in step with
        // frame i.
        entries.push_back(entry);
    }
    return entries;
}

std::vector<int32_t> CopyTextures(const CSprite& source)
{
    std::vector<int32_t> copies;
    for (int32_t i = 0; i < source.textureCount; ++i) {
        // A failed copy still adds its -1, because CopyEntries relies on the copies lining up with
        // the source's list.
        copies.push_back(CopyTexture(source.textures[i]));
    }
    return copies;
}

// Shared entries of the data file become the sprite's own copies, so that its list can grow.
void OwnEntries(CSprite& sprite)
{
    if (sprite.ownsTpes != 0 || sprite.tpes == nullptr) {
        return;
    }
    // Only the pointer is replaced below. The shared array and its entries stay as they are, since
    // other sprites may use them.
    TPageEntry** shared = sprite.tpes;
    const int32_t count = std::max(sprite.frameCount, 0);
    sprite.tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*) * static_cast<size_t>(std::max(count, 1))));
    for (int32_t i = 0; i < count; ++i) {
        sprite.tpes[i] = nullptr;
        if (shared[i] != nullptr) {
            sprite.tpes[i] = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
            *sprite.tpes[i] = *shared[i];
        }
    }
    // From here on the array and each entry in it count as the sprite's own, and ownedTpeCount
    // replaces frameCount as the list's length.
    sprite.ownsTpes = 1;
    sprite.ownedTpeCount = count;
}

// Appends textures and entries to the destination's own lists.
void AppendOwned(CSprite& destination, const std::vector<int32_t>& textures, const std::vector<TPageEntry>& entries)
{
    // This has to run before entryBase is read, because it can turn a shared list into an owned
    // one and set ownedTpeCount. frameCount is left to the caller.
    OwnEntries(destination);
    const int32_t textureBase = destination.textureCount;
    const int32_t entryBase = destination.ownsTpes != 0 ? destination.ownedTpeCount : 0;
    const auto textureRoom = textureBase + static_cast<int32_t>(textures.size());
    const auto entryRoom = entryBase + static_cast<int32_t>(entries.size());
    // Both lists grow before either count changes. If the second one fails, the texture list
    // merely has spare room and the sprite still describes its old contents.
    if (!GrowList(destination.textures, textureBase, textureRoom, -1) ||
        !GrowList<TPageEntry*>(destination.tpes, entryBase, entryRoom, nullptr)) {
        return;
    }
    std::copy(textures.begin(), textures.end(), destination.textures + textureBase);
    destination.textureCount = textureRoom;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Each entry is its own allocation, as in OwnEntries, so old and new entries can be
        // released in the same way.
        auto* entry = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
        *entry = entries[i];
        destination.tpes[static_cast<size_t>(entryBase) + i] = entry;
    }
    // This matters for a destination that had no entries at all: OwnEntries returns early for it
    // and leaves the flag at 0.
    destination.ownsTpes = 1;
    destination.ownedTpeCount = entryRoom;
}

// Copies plain values only. Textures, entries, bitmaps, masks and nine-slice settings need copies
// of their own, which Sprite_AssignFrom arranges afterwards.
void CopyFields(CSprite& destination, const CSprite& source)
{
    destination.width = source.width;
    destination.height = source.height;
    std::copy(std::begin(source.bbox), std::end(source.bbox), destination.bbox);
    destination.transparent = source.transparent;
    destination.smooth = source.smooth;
    destination.preload = source.preload;
    destination.bboxMode = source.bboxMode;
    destination.collisionKind = source.collisionKind;
    destination.xorigin = source.xorigin;
    destination.yorigin = source.yorigin;
    destination.frameCount = source.frameCount;
    destination.boundingRadius = source.boundingRadius;
}

void CopyBitmaps(CSprite& destination, const CSprite& source)
{
    if (source.bitmapCount <= 0 || !GrowList<CBitmap32*>(destination.bitmaps, 0, source.bitmapCount, nullptr)) {
        return;
    }
    for (int32_t i = 0; i < source.bitmapCount; ++i) {
        destination.bitmaps[i] = source.bitmaps[i] != nullptr ? CopyOf(*source.bitmaps[i]) : nullptr;
    }
    destination.bitmapCount = source.bitmapCount;
    // Shared entries already name their textures, so a destination using them gets none made from
    // the bitmaps. Sprite_AssignFrom must therefore set the shared list before calling this.
    if (destination.tpes == nullptr || destination.ownsTpes != 0) {
        Sprite_CreateTexturesFromBitmaps(destination, false, false);
    }
    // Building owned entries is skipped for a shared source, which leaves the destination on the
    // list it shares with that source.
    if (source.tpes == nullptr || source.ownsTpes != 0) {
        Sprite_BuildOwnedTPEs(destination);
    }
}

void CopyNineSlice(CSprite& destination, const CSprite& source)
{
    if (source.nineSlice == nullptr) {
        return;
    }
    // The destination gets a separate object, so later changes to one sprite's settings do not
    // reach the other.
    auto* settings = new CNineSliceData();
    const CNineSliceData& from = *source.nineSlice;
    settings->left = from.left;
    settings->top = from.top;
    settings->right = from.right;
    settings->bottom = from.bottom;
    settings->enabled = from.enabled;
    std::copy(std::begin(from.tilemode), std::end(from.tilemode), settings->tilemode);
    // The new settings start out dirty instead of taking over anything the source has cached.
    settings->cacheDirty = 1;
    destination.SetNineSlice(settings);
}

// A zero size gives factor 1 instead of a division by it.
float Factor(int32_t to, int32_t from)
{
    return from != 0 ? static_cast<float>(to) / static_cast<float>(from) : 1.0f;
}

void MergeBitmaps(CSprite& destination, const CSprite& source, int32_t added)
{
    const int32_t base = destination.bitmapCount;
    if (!GrowList<CBitmap32*>(destination.bitmaps, base, base + added, nullptr)) {
        return;
    }
    for (int32_t i = 0; i < added; ++i) {
        const CBitmap32* kept = i < source.bitmapCount ? source.bitmaps[i] : nullptr;
        // A source frame without a kept bitmap is generated from the sprite instead. If that gives
        // nothing, the slot stays null and the later frames keep their places.
        CBitmap32* frame = kept != nullptr ? CopyOf(*kept) : Sprite_GenerateBitmapDataForFrame(source, i);
        if (frame != nullptr && (frame->GetWidth() != destination.width || frame->GetHeight() != destination.height)) {
            frame->Resize(destination.width, destination.height);
        }
        destination.bitmaps[base + i] = frame;
    }
    // The count is raised only after the loop. When a sprite of 3 frames is merged into itself,
    // the loop must see 3 source bitmaps while it fills slots 3 to 5.
    destination.bitmapCount = base + added;
    destination.frameCount += added;
    // Textures come first because the entries refer to them. The box and masks are then redone
    // over old and new frames together.
    Sprite_CreateTexturesFromBitmaps(destination, false, false);
    Sprite_BuildOwnedTPEs(destination);
    Sprite_UpdateBoundingBox(destination);
    Sprite_CreateMasks(destination);
}

void MergeTextures(CSprite& destination, const CSprite& source, int32_t added)
{
    const float sx = Factor(destination.width, source.width);
    const float sy = Factor(destination.height, source.height);
    // The textures are duplicated so that the two sprites share none, and freeing one sprite
    // cannot take away the other's pixels. Entries are also copied out before the destination's
    // lists grow, which keeps a self-merge valid.
    const std::vector<int32_t> textures = CopyTextures(source);
    std::vector<TPageEntry> entries =
        CopyEntries(source, textures, "CSprite::AddFromSprite() Error duplicating TPE data for sprite %d\n");
    // Brings the list to exactly one entry per added frame. A source with 3 frames and 2 entries
    // gets one blank entry that names no texture.
    entries.resize(static_cast<size_t>(added), TPageEntry{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kNoTexture});
    for (TPageEntry& e : entries) {
        // Only the placement within the frame is scaled; the position on the texture stays. Going
        // from width 32 to 64 makes sx 2, so an offset of 5 becomes 10 and a crop width of 20
        // becomes 40. Fractions are cut off.
        e.xOffset = static_cast<int16_t>(e.xOffset * sx);
        e.cropWidth = static_cast<int16_t>(e.cropWidth * sx);
        e.yOffset = static_cast<int16_t>(e.yOffset * sy);
        e.cropHeight = static_cast<int16_t>(e.cropHeight * sy);
    }
    // The source's box is brought to the destination's scale before the two are joined. With sx 2,
    // a box from 4 to 20 becomes 8 to 40, and joined with 10 to 30 it stays 8 to 40.
    const float box[4] = {source.bbox[0] * sx, source.bbox[1] * sy, source.bbox[2] * sx, source.bbox[3] * sy};
    AppendOwned(destination, textures, entries);
    destination.frameCount += added;
    destination.bbox[0] = std::min(destination.bbox[0], box[0]);
    destination.bbox[1] = std::min(destination.bbox[1], box[1]);
    destination.bbox[2] = std::max(destination.bbox[2], box[2]);
    destination.bbox[3] = std::max(destination.bbox[3], box[3]);
    Sprite_CreateMasks(destination);
}

// The entries of a duplicate made from bitmaps read back from a scaled page cover the whole frame
// bitmap: each is drawn at the frame's size again. (A factor of target over page width truncates to 0
// for pages holding more pixels than they draw.)
void RestoreEntrySize(CSprite& copy, const std::vector<TPageEntry>& aside)
{
    for (size_t i = 0; i < aside.size() && i < static_cast<size_t>(copy.ownedTpeCount); ++i) {
        TPageEntry* entry = copy.tpes[i];
        // An entry that was null was set aside as all zeros, so this test also skips it rather
        // than giving the frame a zero size.
        if (entry == nullptr || aside[i].originalWidth <= 0 || aside[i].originalHeight <= 0) {
            continue;
        }
        entry->cropWidth = entry->originalWidth = aside[i].originalWidth;
        entry->cropHeight = entry->originalHeight = aside[i].originalHeight;
    }
}

}  // namespace

bool Sprite_CreateFromBitmap(CSprite& sprite, TBitmap* bitmap, bool precise, bool transparent, bool smooth,
                             bool preload, int32_t xorigin, int32_t yorigin, bool keepAlpha)
{
    if (bitmap == nullptr) {
        return false;
    }
    Sprite_ClearKeepingSlot(sprite);
    sprite.frameCount = 1;
    sprite.width = bitmap->GetWidth();
    sprite.height = bitmap->GetHeight();
    // Mode 0 is the automatic box, so the update below works it out from the pixels.
    sprite.bboxMode = 0;
    sprite.transparent = transparent ? 1 : 0;
    sprite.smooth = smooth ? 1 : 0;
    sprite.preload = preload ? 1 : 0;
    sprite.collisionKind = precise ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_RECTANGLE;
    sprite.xorigin = xorigin;
    sprite.yorigin = yorigin;
    if (!GrowList<CBitmap32*>(sprite.bitmaps, 0, 1, nullptr)) {
        return false;
    }
    // The frame is built from the bitmap without taking it over; Sprite_MakePlaceholder deletes
    // its bitmap right after this function returns.
    sprite.bitmaps[0] = BitmapFrom(bitmap, transparent, smooth, keepAlpha);
    sprite.bitmapCount = 1;
    Sprite_CreateTexturesFromBitmaps(sprite, false, false);
    Sprite_BuildOwnedTPEs(sprite);
    Sprite_UpdateBoundingBox(sprite);
    Sprite_CreateMasks(sprite);
    return true;
}

bool Sprite_AddFrameFromBitmap(CSprite& sprite, TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha)
{
    if (bitmap == nullptr) {
        return false;
    }
    if (sprite.frameCount == 0) {
        sprite.width = bitmap->GetWidth();
        sprite.height = bitmap->GetHeight();
    }
    const int32_t last = sprite.frameCount;
    if (!GrowList<CBitmap32*>(sprite.bitmaps, sprite.bitmapCount, last + 1, nullptr) ||
        !GrowList(sprite.textures, sprite.textureCount, last + 1, -1)) {
        return false;
    }
    CBitmap32* frame = BitmapFrom(bitmap, transparent, smooth, keepAlpha);
    sprite.bitmaps[last] = frame;
    sprite.frameCount = last + 1;
    // The old entries are dropped because Sprite_BuildOwnedTPEs makes the whole set again below,
    // now including the new frame.
    sprite.FreeOwnedEntries();
    sprite.bitmapCount = sprite.frameCount;
    // Resizing comes before the texture is made, so the texture holds the pixels at the sprite's
    // size. Only this frame gets a new texture; the earlier ones are kept.
    frame->Resize(sprite.width, sprite.height);
    sprite.textureCount = sprite.frameCount;
    sprite.textures[last] = GR_Texture_CreateFromBitmap(frame);
    if (sprite.preload != 0 && sprite.textures[last] >= 0) {
        GR_Texture_Preload(sprite.textures[last]);
    }
    Sprite_BuildOwnedTPEs(sprite);
    if (sprite.bboxMode != 0) {
        Sprite_UpdateBoundingBox(sprite);
    } else {
        float box[4];
        frame->GetOpaqueBounds(&box[0], &box[1], &box[2], &box[3]);
        // The automatic box is widened by the new frame alone, without scanning the others: 5 to
        // 20 joined with 3 to 15 gives 3 to 20. The first frame replaces the box, since an older
        // one would wrongly widen it.
        sprite.bbox[0] = last == 0 ? box[0] : std::min(sprite.bbox[0], box[0]);
        sprite.bbox[1] = last == 0 ? box[1] : std::min(sprite.bbox[1], box[1]);
        sprite.bbox[2] = last == 0 ? box[2] : std::max(sprite.bbox[2], box[2]);
        sprite.bbox[3] = last == 0 ? box[3] : std::max(sprite.bbox[3], box[3]);
    }
    Sprite_CreateMasks(sprite);
    return true;
}

int32_t Sprite_MakePlaceholder(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return -1;
    }
    const int32_t side = 2 * kPlaceholderRadius;
    const int32_t surface = GR_Surface_Create(side, side, -1, kFormatRGBA8);
    if (surface < 0) {
        return -1;
    }
    if (!GR_Surface_SetTarget(0, surface, -1)) {
        GR_Surface_Free(surface, true);
        return -1;
    }
    const auto r = static_cast<float>(kPlaceholderRadius);
    // Centre (32, 32) with radius 32 makes the circle touch all four edges of the 64 x 64 surface.
    GR_Draw_Circle(r, r, r, false);
    TBitmap* bitmap = GR_Surface_Screenshot_Part(surface, 0, 0, side, side);
    Sprite_CreateFromBitmap(*sprite, bitmap, true, true, true, false, 0, 0, false);
    delete bitmap;
    // The target is reset before the surface is freed, so drawing never points at a freed surface.
    GR_Surface_ResetTarget();
    GR_Surface_Free(surface, true);
    return index;
}

void Sprite_AssignFrom(CSprite& destination, const CSprite& source)
{
    // The self test is needed because the clear below would wipe the source before anything was
    // copied from it.
    if (source.kind != SPRITE_KIND_BITMAP || &destination == &source) {
        return;
    }
    Sprite_ClearKeepingSlot(destination);
    CopyFields(destination, source);
    // A source with only its own entries has no bitmaps to rebuild from, so its textures are
    // copied on the device. Otherwise the bitmaps are copied, and any shared entries are used as
    // they are.
    if (source.tpes != nullptr && source.ownsTpes != 0 && source.bitmapCount == 0) {
        const std::vector<int32_t> textures = CopyTextures(source);
        AppendOwned(destination, textures,
                    CopyEntries(source, textures, "CSprite::Assign() Error duplicating TPE data for sprite %d\n"));
    } else {
        if (source.tpes != nullptr && source.ownsTpes == 0) {
            destination.tpes = source.tpes;
            destination.ownsTpes = 0;
        }
        CopyBitmaps(destination, source);
    }
    // Masks are rebuilt from the copied state instead of being copied, so this comes after the
    // frames and the box are in place.
    Sprite_CreateMasks(destination);
    CopyNineSlice(destination, source);
}

bool Sprite_Assign(int32_t destination, int32_t source)
{
    const CSprite* from = Sprite_Get(source);
    if (from == nullptr || destination < 0 || destination >= Sprite_SlotCount()) {
        return false;
    }
    // An empty slot is filled first so that the lookup on the next line has a sprite to return.
    Sprite_FillEmptySlot(destination);
    Sprite_AssignFrom(*Sprite_Get(destination), *from);
    // The result is true even when Sprite_AssignFrom changed nothing, as for a source of another
    // kind or a sprite assigned to itself.
    return true;
}

int32_t Sprite_Duplicate(int32_t index)
{
    if (Sprite_Get(index) == nullptr) {
        return -1;
    }
    const int32_t copyIndex = Sprite_AddNew(nullptr);
    CSprite* copy = Sprite_Get(copyIndex);
    if (copy == nullptr) {
        return -1;
    }
    // The source is looked up again by index, so no pointer to it is held while a slot is being
    // added.
    Sprite_AssignFrom(*copy, *Sprite_Get(index));
    // Applies to a copy that has only texture entries. If the read-back fails, the copy stays as
    // Sprite_AssignFrom left it, which is still usable.
    if (copy->kind == SPRITE_KIND_BITMAP && copy->bitmapCount == 0 && copy->frameCount > 0 &&
        Sprite_GenerateBitmaps(*copy)) {
        std::vector<TPageEntry> aside;
        const int32_t entries = copy->ownsTpes != 0 ? copy->ownedTpeCount : copy->frameCount;
        for (int32_t i = 0; i < entries && copy->tpes != nullptr; ++i) {
            // Entries are saved by value because the originals are about to be replaced, and their
            // drawn sizes are needed at the end.
            aside.push_back(copy->tpes[i] != nullptr ? *copy->tpes[i] : TPageEntry{});
        }
        if (copy->ownsTpes == 0) {
            // The shared list is let go without freeing it, so the copy can be given entries of
            // its own.
            copy->tpes = nullptr;
        }
        Sprite_CreateTexturesFromBitmaps(*copy, false, false);
        Sprite_BuildOwnedTPEs(*copy);
        // This must come last, since the entries just built take their sizes from the bitmaps.
        RestoreEntrySize(*copy, aside);
    }
    return copyIndex;
}

void Sprite_AddFromSprite(CSprite& destination, const CSprite& source)
{
    if (destination.fromDataFile != 0) {
        VM_Error("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
        return;
    }
    // Read before growing: the source may be the destination itself.
    const int32_t added = source.frameCount;
    if (added <= 0 || source.kind != SPRITE_KIND_BITMAP) {
        return;
    }
    // The size is taken over before merging, because both merge paths scale to it. An empty
    // destination thus gets the source's frames unscaled.
    if (destination.frameCount == 0) {
        destination.width = source.width;
        destination.height = source.height;
    }
    // The destination decides the path: if it keeps bitmaps, it must have one for each new frame
    // too, otherwise only textures and entries are added.
    if (destination.bitmapCount > 0) {
        MergeBitmaps(destination, source, added);
    } else {
        MergeTextures(destination, source, added);
    }
}

void Sprite_SetAlphaFromSprite(CSprite& destination, const CSprite& source)
{
    // This also guards the remainder below against a division by zero.
    if (source.frameCount <= 0) {
        return;
    }
    if (destination.tpes != nullptr && destination.ownsTpes == 0) {
        VM_Error("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.tpes != nullptr && source.ownsTpes == 0) {
        VM_Error("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    for (int32_t i = 0; i < destination.bitmapCount; ++i) {
        // Source frames repeat when there are fewer of them: 5 destination bitmaps and 2 source
        // frames pair as 0, 1, 0, 1, 0. A source frame without a bitmap leaves its partner's alpha
        // unchanged.
        const int32_t from = i % source.frameCount;
        const CBitmap32* alpha = from < source.bitmapCount ? source.bitmaps[from] : nullptr;
        if (destination.bitmaps[i] != nullptr && alpha != nullptr) {
            destination.bitmaps[i]->SetAlphaFromBitmap(alpha);
        }
    }
    // The existing textures still hold the old alpha, so they and their entries are made again
    // from the changed bitmaps.
    Sprite_CreateTexturesFromBitmaps(destination, false, false);
    Sprite_BuildOwnedTPEs(destination);
}
