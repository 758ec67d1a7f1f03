// Screen and texture readback: staging copies of device textures into memory, depth as floats, and pixel uploads.
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Platform/MemoryManager.h"

// Moves texture contents between the GPU and plain memory. Reads copy the texture into a
// CPU-readable staging texture, map it and copy row by row; depth writes change such a copy and
// send it back, while colour writes upload directly. Pixel requests are first clipped to the
// texture, and memory blocks keep the layout of the full requested rectangle. Batched vertices are
// flushed before a transfer, so earlier draws are included and later ones are not overtaken. Null
// or false tells the caller that nothing was transferred, while GR_D3D_WritePixels returns without
// a result.
#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitFunctions, __LINE__)

namespace {

// CHECK_HR can name this constant although it is defined above it, because the macro is expanded
// only where it is used.
constexpr const char* kUnitFunctions = "Files/Graphics_API/DirectX11/Graphics_FunctionsM";
// Depth is the low 24 bits of each R24G8 texel; the stencil byte above it is kept on writes.
constexpr uint32_t kDepthMask = 0xFFFFFF;
// The highest 24-bit value, so a depth of 1.0 is stored as 0xFFFFFF and 0.0 as 0.
constexpr double kDepthScale = 16777215.0;
// The mip mode that asks for a texture without mip levels.
constexpr int32_t kNoMips = 0;

// The part of a requested rectangle that lies on a texture, and where it goes in the result.
struct Visible {
    int32_t x = 0;  // first texel on the texture
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t column = 0;  // where the visible part starts in the requested rectangle
    int32_t row = 0;
};

// Clips to the texture in 64 bits; an empty result has a width or height below 1.
Visible Clip(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t textureWidth, uint32_t textureHeight)
{
    // An x of -5 with width 20 on a wide texture gives x 0, width 15 and column 5: the first five
    // requested columns have no texels. An x of 90 with width 20 on a texture 100 wide gives width
    // 10 and column 0.
    Visible v;
    v.x = std::max(x, 0);
    v.y = std::max(y, 0);
    // The skipped part in 64 bits: -x of the lowest x does not fit 32.
    const int64_t column = x < 0 ? -static_cast<int64_t>(x) : 0;
    const int64_t row = y < 0 ? -static_cast<int64_t>(y) : 0;
    const int64_t w = std::min<int64_t>(static_cast<int64_t>(width) - column, static_cast<int64_t>(textureWidth) - v.x);
    const int64_t h = std::min<int64_t>(static_cast<int64_t>(height) - row, static_cast<int64_t>(textureHeight) - v.y);
    // A request wholly off the texture, or with a negative size, gives a negative difference here
    // and ends as 0.
    v.width = static_cast<int32_t>(std::max<int64_t>(w, 0));
    v.height = static_cast<int32_t>(std::max<int64_t>(h, 0));
    // A visible part starts inside the request, so its offset there fits 32 bits.
    v.column = v.width > 0 ? static_cast<int32_t>(column) : 0;
    v.row = v.height > 0 ? static_cast<int32_t>(row) : 0;
    return v;
}

// Formats whose pixels have a fixed size readback can copy row by row.
bool Readable(const D3DTexture* record)
{
    // Block-compressed formats store 4 by 4 blocks, so a single pixel has no byte offset of its
    // own for the row copies to use.
    return GR_D3D_FormatToDXGI(record->format) != DXGI_FORMAT_UNKNOWN && !TextureFormat_IsBlockCompressed(record->format);
}

// The texture's device texture after a flush and the set-up without mips (resolving multisampling).
ID3D11Texture2D* DeviceTexture(D3DTexture* record)
{
    // Draws into this texture may still be waiting in the vertex batch; without the flush a read
    // would miss them and a write would be drawn over by them.
    VertexBuilder_Flush();
    GR_D3D_EnsureTexture(record, true, kNoMips);
    // The pointer is borrowed from the record, so callers do not release it.
    return record->device != nullptr ? record->device->texture : nullptr;
}

// The caller owns the result and must release it. Null means that creation failed. It has a single
// mip level and a single sample, so only textures of that shape can be copied to it whole.
ID3D11Texture2D* CreateStaging(uint32_t width, uint32_t height, DXGI_FORMAT format, UINT cpuAccess)
{
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = cpuAccess;
    ID3D11Texture2D* staging = nullptr;
    CHECK_HR(GR_D3D_Device().device->CreateTexture2D(&desc, nullptr, &staging), "GR_D3D_Device->CreateTexture2D");
    return staging;
}

// Maps the staging texture; false (nothing mapped) when Map fails.
bool MapStaging(ID3D11Texture2D* staging, D3D11_MAP mode, D3D11_MAPPED_SUBRESOURCE* mapped)
{
    // No flag against waiting is passed, so a read blocks until the GPU has finished the copy
    // queued just before.
    const HRESULT hr = GR_D3D_Device().context->Map(staging, 0, mode, 0, mapped);
    CHECK_HR(hr, "GR_D3D_Context->Map");
    return SUCCEEDED(hr) && mapped->pData != nullptr;
}

}  // namespace

// Returns a block of width times height pixels, which the caller owns; parts of the request off
// the texture are zero. Null means an unreadable format, no overlap or a failed step.
uint8_t* GR_D3D_ReadPixels(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (record == nullptr || !Readable(record)) {
        return nullptr;
    }
    const Visible v = Clip(x, y, width, height, record->width, record->height);
    if (v.width < 1 || v.height < 1) {
        return nullptr;
    }
    ID3D11Texture2D* source = DeviceTexture(record);
    if (source == nullptr) {
        return nullptr;
    }
    // The staging copy takes only the visible part: a huge request overlapping by one pixel reads one.
    ID3D11Texture2D* staging = CreateStaging(static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height),
                                             record->device->desc.Format, D3D11_CPU_ACCESS_READ);
    if (staging == nullptr) {
        return nullptr;
    }
    // The right and bottom edges are exclusive, and a 2D texture needs the depth range 0 to 1.
    const D3D11_BOX box = {static_cast<UINT>(v.x), static_cast<UINT>(v.y), 0, static_cast<UINT>(v.x + v.width),
                           static_cast<UINT>(v.y + v.height), 1};
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, source, 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    uint8_t* block = nullptr;
    if (MapStaging(staging, D3D11_MAP_READ, &mapped)) {
        const uint64_t bpp = TextureFormat_BytesPerPixel(record->format);
        const uint64_t rowBytes = static_cast<uint64_t>(width) * bpp;
        // Sized by the request, not the visible part, so callers can index it by their own
        // coordinates; clearing it gives the zeros around the visible part.
        block = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(rowBytes * static_cast<uint64_t>(height)));
        for (int32_t r = 0; block != nullptr && r < v.height; ++r) {
            // With 4 bytes a pixel, width 20 and a visible part starting at column 5, rows are 80
            // bytes apart and each copy starts 20 bytes in.
            uint8_t* to = block + static_cast<uint64_t>(r + v.row) * rowBytes + static_cast<uint64_t>(v.column) * bpp;
            // The driver may pad mapped rows, so the source advances by RowPitch while the result
            // stays tightly packed.
            std::memcpy(to, static_cast<const uint8_t*>(mapped.pData) + static_cast<uint64_t>(r) * mapped.RowPitch,
                        static_cast<size_t>(static_cast<uint64_t>(v.width) * bpp));
        }
        context->Unmap(staging, 0);
    }
    staging->Release();
    return block;
}

uint8_t* GR_D3D_GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* format)
{
    VertexBuilder_Flush();
    D3DTexture* screen = GR_D3D_GetScreenTarget();
    // Without a screen target the format is left unset. Past this point it is set even if the read
    // then returns null.
    if (screen == nullptr) {
        return nullptr;
    }
    *format = screen->format;
    return GR_D3D_ReadPixels(screen, x, y, width, height);
}

float* GR_D3D_ReadDepth(D3DTexture* record)
{
    // CopyResource needs equal sample counts and the staging texture has one sample, so
    // multisampled depth is refused rather than resolved.
    if (record == nullptr || record->sampleCount > 1 || record->device == nullptr || record->device->texture == nullptr) {
        return nullptr;
    }
    VertexBuilder_Flush();
    ID3D11Texture2D* staging =
        CreateStaging(record->width, record->height, DXGI_FORMAT_R24G8_TYPELESS, D3D11_CPU_ACCESS_READ);
    if (staging == nullptr) {
        return nullptr;
    }
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    // The typeless staging format belongs to the same family as the 24-bit depth formats, which
    // lets the copy pass the bits through unconverted.
    context->CopyResource(staging, record->device->texture);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    float* values = nullptr;
    if (MapStaging(staging, D3D11_MAP_READ, &mapped)) {
        // The caller owns this block: one float per texel, rows from the top without padding.
        values = static_cast<float*>(
            MEMORY_ALLOC(static_cast<uint64_t>(record->width) * record->height * sizeof(float)));
        for (uint32_t r = 0; values != nullptr && r < record->height; ++r) {
            const uint8_t* row = static_cast<const uint8_t*>(mapped.pData) + static_cast<uint64_t>(r) * mapped.RowPitch;
            for (uint32_t c = 0; c < record->width; ++c) {
                uint32_t texel;
                std::memcpy(&texel, row + c * sizeof texel, sizeof texel);
                // The mask drops the stencil byte before scaling: a depth of 0x800000 gives
                // 8388608 / 16777215, just over 0.5.
                values[static_cast<uint64_t>(r) * record->width + c] =
                    static_cast<float>((texel & kDepthMask) / kDepthScale);
            }
        }
        context->Unmap(staging, 0);
    }
    staging->Release();
    return values;
}

// Expects one float per texel in the layout GR_D3D_ReadDepth returns. Direct3D cannot copy into a
// depth texture below feature level 10.1, so such devices get false.
bool GR_D3D_WriteDepth(const float* values, D3DTexture* record)
{
    GraphicsDevice& d = GR_D3D_Device();
    if (values == nullptr || record == nullptr || d.featureLevel < D3D_FEATURE_LEVEL_10_1 || record->sampleCount > 1 ||
        record->device == nullptr || record->device->texture == nullptr) {
        return false;
    }
    VertexBuilder_Flush();
    ID3D11Texture2D* staging = CreateStaging(record->width, record->height, DXGI_FORMAT_R24G8_TYPELESS,
                                             D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    if (staging == nullptr) {
        return false;
    }
    // The present contents are fetched first, because the stencil byte shares the texel with the
    // depth and has to be written back unchanged.
    d.context->CopyResource(staging, record->device->texture);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const bool mappedOk = MapStaging(staging, D3D11_MAP_READ_WRITE, &mapped);
    if (mappedOk) {
        for (uint32_t r = 0; r < record->height; ++r) {
            uint8_t* row = static_cast<uint8_t*>(mapped.pData) + static_cast<uint64_t>(r) * mapped.RowPitch;
            for (uint32_t c = 0; c < record->width; ++c) {
                const float value = values[static_cast<uint64_t>(r) * record->width + c];
                // NaN stores 0, like a value below the range.
                const double clamped = value > 0.0f ? std::min(static_cast<double>(value), 1.0) : 0.0;
                uint32_t texel;
                std::memcpy(&texel, row + c * sizeof texel, sizeof texel);
                // The cast cuts off the fraction: 0.5 becomes 8388607.5 and is stored as 8388607.
                // The clamp keeps the result within 24 bits, so it cannot spill into the stencil.
                texel = (texel & ~kDepthMask) | static_cast<uint32_t>(clamped * kDepthScale);
                std::memcpy(row + c * sizeof texel, &texel, sizeof texel);
            }
        }
        // A mapped resource cannot take part in a copy, so the unmap has to come first.
        d.context->Unmap(staging, 0);
        d.context->CopyResource(record->device->texture, staging);
    }
    staging->Release();
    return mappedOk;
}

// The source holds the full requested rectangle, width pixels to a row, and the parts off the
// texture are skipped.
void GR_D3D_WritePixels(const uint8_t* pixels, D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (pixels == nullptr || record == nullptr || !Readable(record)) {
        return;
    }
    const Visible v = Clip(x, y, width, height, record->width, record->height);
    if (v.width < 1 || v.height < 1) {
        return;
    }
    ID3D11Texture2D* target = DeviceTexture(record);
    if (target == nullptr) {
        return;
    }
    const uint64_t bpp = TextureFormat_BytesPerPixel(record->format);
    const uint64_t rowBytes = static_cast<uint64_t>(width) * bpp;
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    // Nothing was clipped, so x and y are not negative and the whole block goes up in one call.
    if (v.width == width && v.height == height) {
        const D3D11_BOX box = {static_cast<UINT>(x), static_cast<UINT>(y), 0, static_cast<UINT>(x + width),
                               static_cast<UINT>(y + height), 1};
        context->UpdateSubresource(target, 0, &box, pixels, static_cast<UINT>(rowBytes), 0);
        return;
    }
    // A clipped request is sent as boxes one row high, each read from its own place in the source.
    for (int32_t r = 0; r < v.height; ++r) {
        const D3D11_BOX box = {static_cast<UINT>(v.x), static_cast<UINT>(v.y + r), 0,
                               static_cast<UINT>(v.x + v.width), static_cast<UINT>(v.y + r + 1), 1};
        // With 4 bytes a pixel, width 20, x = -5 and y = -2, the first visible row starts at byte
        // 2 * 80 + 5 * 4 = 180.
        const uint8_t* from = pixels + static_cast<uint64_t>(r + v.row) * rowBytes + static_cast<uint64_t>(v.column) * bpp;
        context->UpdateSubresource(target, 0, &box, from, static_cast<UINT>(rowBytes), 0);
    }
}
