// Run-time sprite loaders: files and "data:" URIs, decoded images cut into strips, and compressed DDS and ASTC frames.
#include "Files/Sprite/SpriteFileLoad.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Base/LoadSave.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DDS_Main.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/ImageKinds.h"
#include "Files/Platform/BitmapLoader.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteFrames.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Files/Sprite/VectorLoad.h"
#include "Files/Support/Base64.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Resolved paths are written into buffers of this size.
constexpr uint32_t kPathSize = 1024;
// ASTC files open with this little-endian word; the 16-byte header then gives block and image sizes.
constexpr uint32_t kASTCMagic = 0x5CA1AB13;
constexpr uint32_t kASTCHeaderBytes = 16;
constexpr uint32_t kFormatASTC = 17;
// Texture flags of raw data (the bytes are the texture's own) and of DDS payloads.
constexpr uint32_t kTextureRawData = 0x80;
// Sprite_LoadDDS adds this to the raw-data flag; LoadASTC passes the raw-data flag alone.
constexpr uint32_t kTextureSecondFlag = 0x100;

// Reads three bytes, lowest first: 0x00, 0x02, 0x00 gives 512. The largest result is 16,777,215,
// so the casts to int32_t in LoadASTC cannot turn negative.
uint32_t Read24(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// The common tail of every bitmap load: origin, collision kind, box and masks.
void FinishBitmapLoad(CSprite& sprite, const SpriteLoadOptions& options, bool masks)
{
    sprite.collisionKind = options.precise ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_RECTANGLE;
    sprite.xorigin = options.xorigin;
    sprite.yorigin = options.yorigin;
    sprite.bboxMode = 0;
    sprite.preload = 1;
    // The frames and the sprite's size must be in place by now, because the box and the masks are
    // worked out from the sprite as it stands.
    Sprite_UpdateBoundingBox(sprite);
    if (masks) {
        Sprite_CreateMasks(sprite);
    }
}

// One frame of compressed data uploaded as it is: the texture and the sprite's own entry. The
// sprite is cleared first and takes the image's size. Compressed bytes are no pixels, so the frame
// keeps no bitmap, no masks are made from it and its box is the whole frame (reading the page back
// for opaque pixels would refuse the format).
bool LoadCompressedFrame(CSprite& sprite, const uint8_t* bytes, uint32_t size, int32_t width, int32_t height,
                         uint32_t format, uint32_t flags, const SpriteLoadOptions& options)
{
    // Must come before every assignment below, since clearing afterwards would wipe the new frame.
    // Callers check their headers first, so a bad header leaves the old sprite intact.
    Sprite_ClearKeepingSlot(sprite);
    sprite.frameCount = 1;
    sprite.width = width;
    sprite.height = height;
    sprite.transparent = 0;
    sprite.textureFormat = format;
    sprite.textures = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t)));
    sprite.textureCount = 1;
    // Refused formats (ASTC on Direct3D 11) log a line and leave the frame without a texture.
    sprite.textures[0] = GR_Texture_Create(width, height, bytes, size, format, flags);
    auto* entry = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
    const auto w = static_cast<int16_t>(width);
    const auto h = static_cast<int16_t>(height);
    *entry = TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(sprite.textures[0])};
    sprite.tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*)));
    sprite.tpes[0] = entry;
    // Marks the entry list as the sprite's own; the drawing code then checks frame indices against
    // ownedTpeCount.
    sprite.ownsTpes = 1;
    sprite.ownedTpeCount = 1;
    FinishBitmapLoad(sprite, options, false);
    // True even when the texture was refused: the old content is already gone, and the sprite has
    // its new size and entry.
    return true;
}

bool LoadASTC(CSprite& sprite, const uint8_t* data, uint32_t size, const SpriteLoadOptions& options)
{
    if (size < kASTCHeaderBytes) {
        return false;
    }
    // Width and height are 24-bit fields at offsets 7 and 10, which is why the size check above
    // has to come first.
    const auto width = static_cast<int32_t>(Read24(data + 7));
    const auto height = static_cast<int32_t>(Read24(data + 10));
    // Entries hold 16-bit sizes.
    if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX) {
        return false;
    }
    // The whole file is passed on, header included, whereas Sprite_LoadDDS passes only the payload
    // behind its header.
    return LoadCompressedFrame(sprite, data, size, width, height, kFormatASTC, kTextureRawData, options);
}

// A "data:" URI's bytes after its first comma, Base64-decoded into a new block; null without a comma.
uint8_t* DecodeDataUri(const char* name, uint32_t* size)
{
    // The media type and encoding before the comma are skipped unread, so the rest is decoded as
    // Base64 whatever they say.
    const char* comma = std::strchr(name, ',');
    if (comma == nullptr) {
        return nullptr;
    }
    const int bytes = Base64_DecodedSize(comma + 1);
    // At least one byte is requested, so an empty payload is not mistaken for the missing comma
    // that null stands for. Sprite_LoadFromMemory then turns it away for being under four bytes.
    // The caller frees the block.
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(bytes > 0 ? bytes : 1)));
    *size = static_cast<uint32_t>(Base64_Decode(comma + 1, static_cast<uint64_t>(bytes > 0 ? bytes : 0), block, false));
    return block;
}

uint8_t* ReadLocalFile(const char* name, uint32_t* size)
{
    bool fromBundle = false;
    char path[kPathSize];
    if (!SpriteLoad_FindFile(name, path, &fromBundle)) {
        return nullptr;
    }
    // The resolved path is not used for reading: the search only tells which area holds the file,
    // and the read functions take the original name.
    return static_cast<uint8_t*>(fromBundle ? LoadSave_ReadBundleFile(name, size) : LoadSave_ReadSaveFile(name, size));
}

}  // namespace

SpriteLoadOptions SpriteLoad_OptionsFromFlags(uint32_t flags, int32_t frames, int32_t xorigin, int32_t yorigin)
{
    SpriteLoadOptions options;
    options.frames = frames;
    options.precise = (flags & SPRITE_LOAD_PRECISE) != 0;
    options.transparent = (flags & SPRITE_LOAD_TRANSPARENT) != 0;
    options.smooth = (flags & SPRITE_LOAD_SMOOTH) != 0;
    options.xorigin = xorigin;
    options.yorigin = yorigin;
    // Because this is the opposite of transparent, Sprite_LoadStrip passes smooth to
    // InitFromBitmap only when transparent is set too. Otherwise smooth is just stored on the
    // sprite.
    options.keepAlpha = !options.transparent;
    return options;
}

bool SpriteLoad_FindFile(const char* name, char* out, bool* fromBundle)
{
    // The save area is tried first, so a saved file hides a bundled one of the same name. The
    // caller's buffer must hold kPathSize bytes.
    if (LoadSave_SaveFileExists(name) && LoadSave_GetSaveFileName(out, kPathSize, name) == 0) {
        *fromBundle = false;
        return true;
    }
    if (LoadSave_BundleFileExists(name) && LoadSave_GetBundleFileName(out, kPathSize, name) == 0 && out[0] != '\0') {
        *fromBundle = true;
        return true;
    }
    return false;
}

bool SpriteLoad_HasExtension(const char* name, const char* extension)
{
    const size_t length = std::strlen(name);
    const size_t tail = std::strlen(extension);
    // The name must be strictly longer than the extension, which keeps the pointer inside the
    // string. "a.JSON" matches ".json", but a file named just ".json" does not.
    return length > tail && strcasecmp(name + length - tail, extension) == 0;
}

bool SpriteLoad_IsUrl(const char* name)
{
    return strncasecmp(name, "http://", 7) == 0 || strncasecmp(name, "https://", 8) == 0;
}

bool Sprite_LoadFromFile(CSprite& sprite, const char* name, const SpriteLoadOptions& options)
{
    if (SpriteLoad_HasExtension(name, ".json")) {
        CSkeletonSprite* record = CSkeletonSprite::CreateFromFile(name, -1);
        if (record->IsValid()) {
            // The sprite takes over the record here, so Release is called only on the path where
            // the record is not valid.
            SpriteSkeleton_Adopt(sprite, record);
            return true;
        }
        // Not a skeleton after all: it loads as an image.
        record->Release();
    }
    uint32_t size = 0;
    // The "data:" prefix is matched case-sensitively; any other name, a web address included, is
    // looked up as a local file.
    uint8_t* block = std::strncmp(name, "data:", 5) == 0 ? DecodeDataUri(name, &size) : ReadLocalFile(name, &size);
    if (block == nullptr) {
        return false;
    }
    const bool loaded = Sprite_LoadFromMemory(sprite, block, size, options);
    MEMORY_FREE(block);
    return loaded;
}

bool Sprite_LoadFromMemory(CSprite& sprite, const uint8_t* data, uint32_t size, const SpriteLoadOptions& options)
{
    // Four bytes are the least that both signature checks below read.
    if (data == nullptr || size < 4) {
        return false;
    }
    // The content decides the format, not the file name. The two compressed formats are picked out
    // first because their bytes go to the texture as they are, without passing through the pixel
    // decoder.
    if (Image_ReadU32(data) == kASTCMagic) {
        return LoadASTC(sprite, data, size, options);
    }
    if (std::memcmp(data, "DDS ", 4) == 0) {
        return Sprite_LoadDDS(sprite, data, size, options);
    }
    const ImageKind kind = Image_KindOf(data, size);
    if (kind != ImageKind::PNG && kind != ImageKind::GIF && kind != ImageKind::JPEG) {
        return false;
    }
    int32_t width = 0, height = 0;
    uint8_t* pixels = Image_DecodeByKind(data, size, &width, &height, false);
    if (pixels == nullptr) {
        return false;
    }
    const bool made = Sprite_CreateFromPixels(sprite, pixels, width, height, options);
    Image_FreePixels(pixels);
    return made;
}

bool Sprite_CreateFromPixels(CSprite& sprite, const uint8_t* pixels, int32_t width, int32_t height,
                             const SpriteLoadOptions& options)
{
    BitmapLoader* loader = BitmapLoader_CreateFromPixels(pixels, width, height);
    if (loader == nullptr) {
        return false;
    }
    // The order is fixed: the strip gives the frame bitmaps, the textures are made from those, the
    // owned entries follow, and the box and masks come last.
    const bool cut = Sprite_LoadStrip(sprite, *loader, options);
    delete loader;
    if (!cut) {
        return false;
    }
    Sprite_CreateTexturesFromBitmaps(sprite, false, false);
    Sprite_BuildOwnedTPEs(sprite);
    FinishBitmapLoad(sprite, options, true);
    return true;
}

bool Sprite_LoadStrip(CSprite& sprite, IBitmapLoader& loader, const SpriteLoadOptions& options)
{
    TBitmap* image = loader.GetFrame(0);
    // Runs even when the loader gave no image, so from here on a failure leaves an emptied sprite
    // instead of the old one.
    Sprite_ClearKeepingSlot(sprite);
    sprite.transparent = options.transparent ? 1 : 0;
    sprite.smooth = options.smooth ? 1 : 0;
    if (image == nullptr) {
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    const int32_t frames = options.frames < 1 ? 1 : options.frames;
    // More frames than columns would make frames 0 pixels wide.
    if (frames > image->GetWidth()) {
        delete image;
        return false;
    }
    CBitmap32 whole;
    whole.InitFromBitmap(image, !options.keepAlpha && options.transparent, !options.keepAlpha && options.smooth, true);
    delete image;
    if (!whole.IsValid()) {
        return false;
    }
    sprite.frameCount = frames;
    // Integer division drops the columns left over: an image 100 wide cut into 3 gives frames of
    // 33 starting at 0, 33 and 66, and the last column is lost.
    sprite.width = whole.GetWidth() / frames;
    sprite.height = whole.GetHeight();
    sprite.bitmaps = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * static_cast<size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i) {
        sprite.bitmaps[i] = new CBitmap32();
        sprite.bitmaps[i]->InitSubRect(whole, i * sprite.width, 0, sprite.width, sprite.height);
    }
    sprite.bitmapCount = frames;
    return true;
}

bool Sprite_LoadDDS(CSprite& sprite, const uint8_t* data, uint32_t size, const SpriteLoadOptions& options)
{
    int32_t width = 0, height = 0, mips = 0, format = 0;
    // Parsed before anything is allocated or cleared, so a bad header costs nothing and leaves the
    // sprite as it was.
    if (!DDS_ReadHeader(data, size, &width, &height, &mips, &format)) {
        return false;
    }
    uint8_t* payload = DDS_CopyPayload(data, size);
    if (payload == nullptr) {
        return false;
    }
    const uint32_t bytes = DDS_PayloadBytes(data, size);
    const bool loaded = LoadCompressedFrame(sprite, payload, bytes, width, height, static_cast<uint32_t>(format),
                                            kTextureRawData | kTextureSecondFlag, options);
    // Freed on success and failure alike, and only after the texture has been created from it.
    DDS_FreeData(payload);
    return loaded;
}

bool Sprite_LoadKVS(CSprite& sprite, const char* name, int32_t xorigin, int32_t yorigin)
{
    uint32_t size = 0;
    uint8_t* block = ReadLocalFile(name, &size);
    if (block == nullptr) {
        return false;
    }
    DataReader reader("sprite_add", block, size);
    const bool loaded = Sprite_LoadSWF(sprite, reader, 0, xorigin, yorigin, 0);
    // Set after the load and only on success, so a failed load does not mark the sprite as SWF.
    if (loaded) {
        sprite.kind = SPRITE_KIND_SWF;
    }
    // The reader works on this block, so it can be freed only once Sprite_LoadSWF has returned.
    MEMORY_FREE(block);
    return loaded;
}

void Sprite_ClearKeepingSlot(CSprite& sprite)
{
    const int32_t index = sprite.index;
    // Only the pointer is saved, so the text it points to has to outlive Clear.
    const char* name = sprite.name;
    sprite.Clear();
    sprite.index = index;
    sprite.name = name;
}

void Sprite_InvalidateInstanceBBoxes(int32_t index)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return;
    }
    // Deactivated instances keep their boxes too: they are measured again when they come back.
    for (const CRoomInstanceList* list : {&room->activeInstances, &room->inactiveInstances}) {
        for (CInstance* i = list->first; i != nullptr; i = i->next) {
            // A mask sprite replaces the drawn sprite for collisions. An instance with maskIndex 5
            // and spriteIndex 2 is marked when sprite 5 changes, not when sprite 2 does.
            const int32_t collisionSprite = i->maskIndex >= 0 ? i->maskIndex : i->spriteIndex;
            if (collisionSprite == index) {
                i->MarkBoxDirtyAndMoved();
            }
        }
    }
}
