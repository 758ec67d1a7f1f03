// The debugger's look at textures: read-back of one texture or surface, and the list of pages and surfaces.
#include "Files/Graphics/DebuggerTextures.h"

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

namespace {

// The debugger reads 4 bytes a pixel.
constexpr uint32_t kDebuggerBytesPerPixel = 4;

}  // namespace

bool GR_Debug_ReadTexture(int32_t id, bool isTexture, DebugTexturePixels* pixels)
{
    *pixels = DebugTexturePixels{};
    int32_t texture = id;
    int32_t width = 0;
    int32_t height = 0;
    if (isTexture) {
        const CTexture* record = GR_Texture_Find(id);
        if (record == nullptr) {
            return false;
        }
        width = record->width;
        height = record->height;
    } else {
        const SurfaceRecord* surface = GR_Surface_Get(id);
        if (surface == nullptr) {
            return false;
        }
        texture = surface->colourTexture;
        width = surface->width;
        height = surface->height;
        pixels->surface = id;
    }
    D3DTexture* device = texture >= 0 ? GR_Texture_GetHandle(texture) : nullptr;
    if (device == nullptr || width <= 0 || height <= 0 || TextureFormat_IsBlockCompressed(device->format) ||
        TextureFormat_BytesPerPixel(device->format) != kDebuggerBytesPerPixel) {
        return false;
    }
    // The read-back sends the pending batch first, so what was drawn into it is in the picture.
    pixels->pixels = GR_D3D_ReadPixels(device, 0, 0, width, height);
    if (pixels->pixels == nullptr) {
        return false;
    }
    pixels->texture = texture;
    pixels->width = width;
    pixels->height = height;
    return true;
}

void GR_Debug_ListTextures(std::vector<int32_t>* pages, std::vector<DebugSurfaceTexture>* surfaces)
{
    for (int32_t id = 0, count = GR_Texture_Count(); id < count; ++id) {
        const CTexture* record = GR_Texture_Find(id);
        if (record != nullptr && record->pageIndex >= 0 && record->deviceTexture != nullptr) {
            pages->push_back(id);
        }
    }
    std::vector<int32_t> ids;
    GR_Surface_GetIds(&ids);
    for (int32_t id : ids) {
        surfaces->push_back(DebugSurfaceTexture{id, GR_Surface_GetTexture(id)});
    }
}
