// SkeletonPageTexture: binds atlas pages to data-file page entries or to textures decoded from page files.
#include "Files/Animation/SkeletonPageTexture.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Graphics_API/QOI_Main.h"
#include "Files/Base/LoadSave.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// "RAW " page files: width and height words, then pixels from this offset.
constexpr uint32_t kRawHeaderBytes = 16;
// Compressed pages: Direct3D 11 has no format for them.
constexpr uint32_t kAstcTag = 0x5CA1AB13;
// Textures made from decoded pages hold 32-bit pixels.
constexpr uint32_t kPageTextureFormat = 6;

std::vector<SkeletonPageBinding> s_bindings; // grows to the largest count seen, never shrinks
uint32_t s_bindingCount = 0;
uint32_t s_nextBinding = 0;
bool s_destroying = false;

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

enum class PixelOwner { File, Png, Qoi, Gif, Jpeg };

struct DecodedPage {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    PixelOwner owner = PixelOwner::File;
};

// Decodes a page file by its leading bytes; false for a kind it cannot make a texture of.
bool DecodePage(const uint8_t* data, uint32_t size, DecodedPage& out)
{
    if (size >= kRawHeaderBytes && std::memcmp(data, "RAW ", 4) == 0) {
        uint64_t w = ReadU32(data + 4), h = ReadU32(data + 8);
        if (w == 0 || h == 0 || kRawHeaderBytes + w * h * 4 > size)
            return false; // the pixels would run past the file
        out = {data + kRawHeaderBytes, static_cast<int32_t>(w), static_cast<int32_t>(h), PixelOwner::File};
        return true;
    }
    if (size >= 4 && ReadU32(data) == kAstcTag) {
        DebugConsole->Output("Skeleton page refused: compressed pages have no texture format here\n");
        return false;
    }
    // The decoders write the size into locals: a record built around the call would set it back to 0.
    int32_t width = 0, height = 0;
    if (size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0)
        out = {ReadPNG_FromMemory(data, size, &width, &height, false), 0, 0, PixelOwner::Png};
    else if (size >= 4 && (std::memcmp(data, "fioq", 4) == 0 || std::memcmp(data, "2zoq", 4) == 0))
        out = {QOI_Decode(data, size, &width, &height), 0, 0, PixelOwner::Qoi};
    else if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        out = {ReadGIF(data, size, &width, &height, false), 0, 0, PixelOwner::Gif};
    else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        out = {ReadJPEG(data, size, &width, &height), 0, 0, PixelOwner::Jpeg};
    else
        return false;
    out.width = width;
    out.height = height;
    return out.pixels != nullptr && width > 0 && height > 0;
}

void FreeDecoded(const DecodedPage& page)
{
    void* pixels = const_cast<uint8_t*>(page.pixels);
    switch (page.owner) {
    case PixelOwner::Png:
        PNG_FreePixels(pixels);
        PNG_FreeReadState();
        break;
    case PixelOwner::Qoi:
        Image_FreePixels(pixels);
        break;
    case PixelOwner::Gif:
        GIF_FreePixels(pixels);
        break;
    case PixelOwner::Jpeg:
        JPEG_FreePixels(pixels);
        break;
    case PixelOwner::File:
        break;
    }
}

SkeletonPageTexture* NewRecord()
{
    void* block = MemoryManager::Alloc(sizeof(SkeletonPageTexture), __FILE__, __LINE__, true);
    return new (block) SkeletonPageTexture();
}

uint8_t* ReadPageFile(const char* path, uint32_t* size)
{
    *size = 0;
    if (LoadSave_SaveFileExists(path))
        return static_cast<uint8_t*>(LoadSave_ReadSaveFile(path, size));
    if (LoadSave_BundleFileExists(path))
        return static_cast<uint8_t*>(LoadSave_ReadBundleFile(path, size));
    return nullptr;
}

void BindFilePage(spAtlasPage* page, const char* path)
{
    uint32_t size = 0;
    uint8_t* data = ReadPageFile(path, &size);
    SkeletonPages_BindFileData(page, data, size);
    MemoryManager::Free(data);
}

// A background load only notes its pages (path and page, in file order); their files are read later.
void RecordRequestPage(spAtlasPage* page, const char* path)
{
    auto* request = static_cast<SpriteLoadRequest*>(page->atlas->rendererObject);
    request->pagePaths.emplace_back(path);
    request->atlasPages.push_back(page);
    request->pageCount = static_cast<int32_t>(request->atlasPages.size());
}

void BindDataPage(spAtlasPage* page)
{
    SkeletonPageTexture* record = NewRecord();
    const SkeletonPageBinding& binding = s_bindings[s_nextBinding];
    record->tpe = binding.tpe;
    page->width = static_cast<int>(binding.width);
    page->height = static_cast<int>(binding.height);
    page->rendererObject = record;
    if (s_nextBinding + 1 < s_bindingCount)
        ++s_nextBinding;
}

} // namespace

void SkeletonPages_BindFileData(spAtlasPage* page, const uint8_t* data, uint32_t size)
{
    DecodedPage decoded;
    if (data == nullptr)
        return;
    if (DecodePage(data, size, decoded))
        SkeletonPages_BindPixels(page, decoded.pixels, decoded.width, decoded.height);
    FreeDecoded(decoded);  // also the pixels of a decode that gave no size
}

void SkeletonPages_BindPixels(spAtlasPage* page, const uint8_t* pixels, int32_t width, int32_t height)
{
    SUPPORT_ASSERT(pixels != nullptr && width > 0 && height > 0);
    // The texture takes the decoded size: the atlas's declared size may differ from the file.
    uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    SkeletonPageTexture* record = NewRecord();
    record->textureId = GR_Texture_Create(width, height, pixels, bytes, kPageTextureFormat, 0);
    page->width = width;
    page->height = height;
    page->rendererObject = record;
}

void SkeletonPages_SetBindings(const SkeletonPageBinding* bindings, uint32_t count)
{
    if (s_bindings.size() < count)
        s_bindings.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        s_bindings[i] = bindings[i];
    s_bindingCount = count;
    s_nextBinding = 0;
}

void SkeletonPages_SetDestroying(bool destroying) { s_destroying = destroying; }

SkeletonPageTexture* SkeletonPages_NewSharedRecord(int32_t textureId)
{
    SkeletonPageTexture* record = NewRecord();
    record->textureId = textureId;
    record->shared = 1;
    return record;
}

void SkeletonPages_DisposeAtlas(spAtlas* atlas)
{
    SkeletonPages_SetDestroying(true);
    spAtlas_dispose(atlas);
    SkeletonPages_SetDestroying(false);
}

int32_t SkeletonPages_GetTexture(const SkeletonPageTexture* record)
{
    if (record == nullptr)
        return -1;
    return record->tpe != nullptr ? record->tpe->texture : record->textureId;
}

extern "C" {

void _spAtlasPage_createTexture(spAtlasPage* self, const char* path)
{
    if (self == nullptr || self->atlas == nullptr)
        return;
    if (self->atlas->rendererObject != nullptr) {
        RecordRequestPage(self, path);
        return;
    }
    if (s_bindingCount == 0)
        BindFilePage(self, path);
    else
        BindDataPage(self);
}

void _spAtlasPage_disposeTexture(spAtlasPage* self)
{
    if (!s_destroying || self == nullptr || self->rendererObject == nullptr)
        return;
    SkeletonPageTexture* record = static_cast<SkeletonPageTexture*>(self->rendererObject);
    if (record->textureId != -1 && record->shared == 0)
        GR_Texture_Free(record->textureId);
    record->~SkeletonPageTexture();
    MemoryManager::Free(record);
    self->rendererObject = nullptr;
}

} // extern "C"
