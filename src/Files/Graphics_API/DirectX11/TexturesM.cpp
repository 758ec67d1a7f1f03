// Device texture records: creation, the device objects built on demand (mips, multisampling, depth), uploads and freeing.
#include "Files/Graphics_API/DirectX11/TexturesM.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/TextureTargets.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/ImageKinds.h"
#include "Platform/Console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// A macro, not a function, so that __LINE__ gives the line of the failing call in the report.
#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitTextures, __LINE__)

const char* const kFreeTargetRefusal = "Cannot free this surface - call surface_reset_target before calling surface_free\n";

namespace {

// The largest side any device texture may have.
constexpr uint32_t kMaxTextureSide = 16384;
// Side of the white texture bound where no texture is.
constexpr uint32_t kWhiteSide = 16;
// "RAW " header: width, height and kind words, pixels after it.
constexpr uint32_t kRawHeaderBytes = 16;
// Value of the header's kind word that selects format 11, 16-bit 4444 pixels; other values are
// read as RGBA8.
constexpr uint32_t kRawKind4444 = 1;
// DDS headers: the plain one and with the DX10 extension.
constexpr uint32_t kDdsHeaderBytes = 128;
// The 128 plain bytes plus the 20-byte extension.
constexpr uint32_t kDdsDx10HeaderBytes = 148;

// Pixels a decoder made for one set-up, freed once they are uploaded.
struct DecodedImage {
    // Null when nothing was decoded, which SetupD3DTexture uses to decide whether the record's
    // size has to be swapped.
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// The list in all runs through D3DTexture::next and links the live records, newest first. The
// white and screen records are in it too; their own pointers are extra references that
// GR_D3D_FreeTexture clears.
struct TextureState {
    D3DTexture* all = nullptr;
    D3DTexture* white = nullptr;
    D3DTexture* screen = nullptr;
};

TextureState g_Textures;
DeviceTextureFreedListener g_FreedListener = nullptr;
DeviceTextureUnboundListener g_UnboundListener = nullptr;

// Copies the bytes because header fields in a file buffer need not be aligned for a 32-bit read.
// The value is taken in the machine's byte order.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The engine format, size and level count a DDS header names; false for a header too short to read.
bool ReadDdsHeader(const uint8_t* data, uint32_t size, D3DTexture* r)
{
    // DDS header offsets: height, width, mip count, pixel-format flags and four-character code,
    // and the DXGI format of the DX10 extension.
    constexpr uint32_t kHeight = 12, kWidth = 16, kMipCount = 28, kFourCC = 84, kDxgiFormat = 128;
    constexpr uint32_t kDxgiBC7 = 98;
    if (size < kDdsHeaderBytes) return false;
    // Size is written before the format is known, so a false result can leave a changed width and
    // height. GR_D3D_CreateTextureFromImage sets both back to 1 in that case.
    r->height = ReadU32(data + kHeight);
    r->width = ReadU32(data + kWidth);
    const uint32_t levels = ReadU32(data + kMipCount);
    const uint8_t* code = data + kFourCC;
    // Only the block formats the device takes are read; anything else (another DXGI format, the
    // all-ones code) would have its payload misread as plain pixels.
    if (memcmp(code, "DXT1", 4) == 0) {
        r->format = 1;
    } else if (memcmp(code, "DXT3", 4) == 0) {
        r->format = 3;
    } else if (memcmp(code, "DXT5", 4) == 0) {
        r->format = 5;
    } else if (memcmp(code, "DX10", 4) == 0 && size >= kDdsDx10HeaderBytes && ReadU32(data + kDxgiFormat) == kDxgiBC7) {
        r->format = 16;
    } else {
        return false;
    }
    // A count of 0 or 1 means only the base level, and mipCount then keeps the 0 it was created
    // with.
    if (levels > 1) {
        r->flags |= kTexOwnMips;
        r->mipCount = levels;
    }
    return true;
}

// Bytes of one 4 x 4 block: 8 for BC1 (formats 1 and 2), 16 for the other block formats. Callers
// check first that the format is block compressed.
uint32_t BlockBytes(uint32_t format)
{
    return (format == 1 || format == 2) ? 8 : 16;
}

// Null while there is no device; SetupD3DTexture tests this before the helpers that call through
// it are reached.
ID3D11Device* Device()
{
    return GR_D3D_Device().device;
}

// The device never sees a record it would refuse or misread: no size, no DXGI format, or a
// block-compressed side that is not a multiple of 4.
bool DeviceCanHold(const D3DTexture* r)
{
    if (r->width == 0 || r->height == 0) {
        ErrorConsole->Output("Texture of size %u x %u not created on the device\n", r->width, r->height);
        return false;
    }
    if (GR_D3D_FormatToDXGI(r->format) == DXGI_FORMAT_UNKNOWN) {
        ErrorConsole->Output("Texture format %u has no device format\n", r->format);
        return false;
    }
    if (TextureFormat_IsBlockCompressed(r->format) && ((r->width % 4) != 0 || (r->height % 4) != 0)) {
        ErrorConsole->Output("Compressed texture of size %u x %u is not made of whole blocks\n", r->width, r->height);
        return false;
    }
    return true;
}

// Number of levels the device texture gets. Mode 1 wants a chain for each mip-capable record, mode
// 2 only for those that also carry kTexWantsMips. A 256 x 64 record counts 256, 128 and so on to
// 1, which is 9 levels; a mipCount of 3 limits that to 4, the base and three more.
uint32_t GeneratedLevels(const D3DTexture* r, int32_t mipMode)
{
    uint32_t levels = 1;
    const bool wanted = (r->flags & kTexMipCapable) && (mipMode == 1 || (mipMode == 2 && (r->flags & kTexWantsMips)));
    if (wanted) {
        for (uint32_t side = std::max(r->width, r->height); side > 1; side /= 2) ++levels;
        if (r->mipCount > 0) levels = std::min(levels, r->mipCount + 1);
    }
    // Levels that come with the data override the mode and the computed count.
    if (r->flags & kTexOwnMips) levels = std::max(1u, r->mipCount);
    return levels;
}

// Size of one tightly packed level. A 10 x 10 level in format 1 is 3 blocks wide and 3 high: 24
// bytes a row, 72 in all. The result is 64-bit so that large sides do not overflow.
uint64_t LevelBytes(uint32_t format, uint32_t width, uint32_t height)
{
    return GR_D3D_RowPitch(format, width) * GR_D3D_RowCount(format, height);
}

// Box-filtered next level of 32-bit pixels; a one-pixel-wide or -high level averages pairs.
void HalveLevel(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t nw, uint32_t nh)
{
    // Pixels of a one-wide or one-high level lie one after another, so pairs are simply neighbours
    // in memory: 1 x 4 gives pixels 0+1 and 2+3. The caller must not pass 1 x 1, which has no pair
    // to read.
    if (w == 1 || h == 1) {
        const uint32_t count = std::max(nw, nh);
        for (uint32_t i = 0; i < count; ++i) {
            for (int c = 0; c < 4; ++c) dst[i * 4 + c] = static_cast<uint8_t>((src[(2 * i) * 4 + c] + src[(2 * i + 1) * 4 + c]) >> 1);
        }
        return;
    }
    // Each output pixel averages a 2 x 2 square, rounding down. On an odd side the last row or
    // column is left out: width 5 gives 2 pixels made from columns 0 to 3.
    for (uint32_t y = 0; y < nh; ++y) {
        for (uint32_t x = 0; x < nw; ++x) {
            const uint8_t* a = src + ((2 * y) * w + 2 * x) * 4;
            const uint8_t* b = a + w * 4;
            for (int c = 0; c < 4; ++c) dst[(y * nw + x) * 4 + c] = static_cast<uint8_t>((a[c] + a[4 + c] + b[c] + b[4 + c]) >> 2);
        }
    }
}

// Sends one whole, tightly packed level. The pitch is that of a row of blocks for compressed
// formats, and the data must hold LevelBytes of the given size.
void UploadLevel(ID3D11Texture2D* texture, UINT level, const uint8_t* data, uint32_t format, uint32_t w, uint32_t h)
{
    const D3D11_BOX box = {0, 0, 0, w, h, 1};
    const UINT pitch = static_cast<UINT>(GR_D3D_RowPitch(format, w));
    GR_D3D_Device().context->UpdateSubresource(texture, level, &box, data, pitch,
                                               static_cast<UINT>(pitch * GR_D3D_RowCount(format, h)));
}

// Makes levels 1 and up on the processor from 32-bit level 0 pixels and uploads each one. It also
// sets kTexHasMipChain, which GR_D3D_EnsureTexture compares with the mip mode asked for.
void GenerateMips(D3DTexture* r, ID3D11Texture2D* texture, const uint8_t* level0, uint32_t levels)
{
    std::vector<uint8_t> work[2];
    // Room for level 1, the largest one generated; later levels fit into the same space.
    const size_t workBytes = static_cast<size_t>(std::max(1u, r->width / 2)) * std::max(1u, r->height / 2) * 4;
    work[0].resize(workBytes);
    work[1].resize(workBytes);
    const uint8_t* src = level0;
    uint32_t w = r->width;
    uint32_t h = r->height;
    for (uint32_t level = 1; level < levels && (w > 1 || h > 1); ++level) {
        const uint32_t nw = std::max(1u, w / 2);
        const uint32_t nh = std::max(1u, h / 2);
        // The two buffers take turns, so a level is never written over the one it is read from:
        // level 1 goes to work[1] from the caller's pixels, level 2 to work[0] from work[1].
        uint8_t* dst = work[level & 1].data();
        HalveLevel(src, w, h, dst, nw, nh);
        UploadLevel(texture, level, dst, kFormatRGBA8, nw, nh);
        src = dst;
        w = nw;
        h = nh;
    }
    r->flags |= kTexHasMipChain;
}

// Uploads the levels a DDS carries; the caller made sure the data holds all of them.
void UploadOwnMips(D3DTexture* r, ID3D11Texture2D* texture, const uint8_t* data, uint32_t levels)
{
    uint32_t w = r->width;
    uint32_t h = r->height;
    for (uint32_t level = 0; level < levels; ++level) {
        UploadLevel(texture, level, data, r->format, w, h);
        // Levels follow each other without gaps. The size steps below round as in LevelsThatFit,
        // so the pointer moves over exactly the bytes counted there.
        data += LevelBytes(r->format, w, h);
        w = std::max(1u, (w + 1) / 2);
        h = std::max(1u, (h + 1) / 2);
    }
    r->flags |= kTexHasMipChain;
}

// Levels whose data fits into the given bytes, at most wanted.
uint32_t LevelsThatFit(const D3DTexture* r, uint64_t bytes, uint32_t wanted)
{
    uint32_t w = r->width;
    uint32_t h = r->height;
    uint32_t levels = 0;
    // Takes levels off the byte budget, largest first. An 8 x 8 format 1 image with 44 bytes uses
    // 32 for the base and 8 for the 4 x 4 level; the next needs 8 but 4 are left, so the answer is
    // 2.
    while (levels < wanted) {
        const uint64_t need = LevelBytes(r->format, w, h);
        if (need > bytes) break;
        bytes -= need;
        ++levels;
        w = std::max(1u, (w + 1) / 2);
        h = std::max(1u, (h + 1) / 2);
    }
    return levels;
}

// The pixels a source provides: "RAW " and DDS are read in place; the other image kinds are decoded
// into a block the caller frees (decoded, with its size; a scaled decode is smaller than the record).
const uint8_t* SourcePixels(const D3DTexture* r, uint64_t* bytes, DecodedImage* decoded)
{
    // The source must be set and still alive: the record only borrows it, and for the two raw
    // kinds the returned pointer lies inside it.
    const uint8_t* s = r->source;
    if (r->sourceSize >= kRawHeaderBytes && memcmp(s, "RAW ", 4) == 0) {
        *bytes = r->sourceSize - kRawHeaderBytes;
        return s + kRawHeaderBytes;
    }
    if (r->sourceSize >= kDdsHeaderBytes && memcmp(s, "DDS ", 4) == 0) {
        const bool dx10 = r->sourceSize >= kDdsDx10HeaderBytes && memcmp(s + 84, "DX10", 4) == 0;
        const uint32_t header = dx10 ? kDdsDx10HeaderBytes : kDdsHeaderBytes;
        *bytes = r->sourceSize - header;
        return s + header;
    }
    const bool scale = (r->flags & kTexKeepFullResolution) == 0;
    // Unless the record asks for full resolution the decoder may scale down, so width and height
    // have to be taken from decoded and not from the record. A failed decode gives null pixels and
    // 0 bytes.
    decoded->pixels = Image_DecodeByKind(s, r->sourceSize, &decoded->width, &decoded->height, scale);
    *bytes = decoded->pixels != nullptr ? LevelBytes(kFormatRGBA8, decoded->width, decoded->height) : 0;
    return decoded->pixels;
}

// The count starts at 0, so a failed query reads as not supported and the caller goes on with one
// sample.
bool MultisampleLevels(DXGI_FORMAT format, uint32_t count)
{
    UINT levels = 0;
    CHECK_HR(Device()->CheckMultisampleQualityLevels(format, count, &levels),
             "GR_D3D_Device->CheckMultisampleQualityLevels");
    return levels > 0;
}

// Builds one texture with two views of the same memory. The typeless format is what allows it: the
// depth view reads it as D24S8, the shader view as the 24-bit depth part. Multisampling is applied
// to this texture itself and dev->multisampled stays null, so GR_D3D_EnsureTexture does not try to
// resolve it.
void SetupDepthStencil(D3DTexture* r, D3DTextureDevice* dev, uint32_t levels)
{
    dev->desc.Format = DXGI_FORMAT_R24G8_TYPELESS;
    dev->desc.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
    dev->desc.MipLevels = 1;
    const uint32_t count = GR_D3D_Device().multisampleCount;
    if (count > 0 && MultisampleLevels(DXGI_FORMAT_R24G8_TYPELESS, count)) {
        dev->desc.SampleDesc = {count, 0};
        r->sampleCount = count;
        dev->state |= kDeviceMultisampled;
    }
    const bool ms = (dev->state & kDeviceMultisampled) != 0;
    CHECK_HR(Device()->CreateTexture2D(&dev->desc, nullptr, &dev->texture), "GR_D3D_Device->CreateTexture2D");
    // Without a texture there is nothing to view. The views stay null, and a bind of this record
    // falls back to the white texture.
    if (dev->texture == nullptr) return;
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv = {};
    dsv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dsv.ViewDimension = ms ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    CHECK_HR(Device()->CreateDepthStencilView(dev->texture, &dsv, &dev->depthView), "GR_D3D_Device->CreateDepthStencilView");
    D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    srv.ViewDimension = ms ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D.MipLevels = std::min(levels, 1u);
    CHECK_HR(Device()->CreateShaderResourceView(dev->texture, &srv, &dev->view), "GR_D3D_Device->CreateShaderResourceView");
}

// A multisampled target needs two textures: one with samples that is drawn into, and the plain
// dev->texture that shaders read after a resolve. Without multisampling a single texture serves
// both uses, so it gets the render-target bind flag itself.
void CreateColourTexture(D3DTexture* r, D3DTextureDevice* dev, bool renderTarget)
{
    const uint32_t count = GR_D3D_Device().multisampleCount;
    if (renderTarget && count > 0 && MultisampleLevels(dev->desc.Format, count)) {
        r->sampleCount = count;
        D3D11_TEXTURE2D_DESC msDesc = dev->desc;
        msDesc.SampleDesc = {count, 0};
        msDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
        // A multisampled texture can have only one level, whatever the plain one has.
        msDesc.MipLevels = 1;
        CHECK_HR(Device()->CreateTexture2D(&msDesc, nullptr, &dev->multisampled), "GR_D3D_Device->CreateTexture2D");
        dev->state |= kDeviceMultisampled;
    } else if (renderTarget) {
        dev->desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
    }
    CHECK_HR(Device()->CreateTexture2D(&dev->desc, nullptr, &dev->texture), "GR_D3D_Device->CreateTexture2D");
}

// The shader view is made on the plain texture, the target view on the multisampled one where it
// exists. Runs after CreateColourTexture, which fills in the state and textures read here.
void CreateViews(D3DTextureDevice* dev, bool renderTarget)
{
    D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = dev->desc.Format;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D.MipLevels = dev->desc.MipLevels;
    CHECK_HR(Device()->CreateShaderResourceView(dev->texture, &srv, &dev->view), "GR_D3D_Device->CreateShaderResourceView");
    if (!renderTarget) return;
    D3D11_RENDER_TARGET_VIEW_DESC rtv = {};
    rtv.Format = dev->desc.Format;
    const bool ms = (dev->state & kDeviceMultisampled) != 0 && dev->multisampled != nullptr;
    rtv.ViewDimension = ms ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    CHECK_HR(Device()->CreateRenderTargetView(ms ? dev->multisampled : dev->texture, &rtv, &dev->targetView),
             "GR_D3D_Device->CreateRenderTargetView");
}

// Creation can stop part way, so each pointer is tested. The block comes from calloc and is
// therefore given back with free.
void Release(D3DTextureDevice* dev)
{
    if (dev->view) dev->view->Release();
    if (dev->targetView) dev->targetView->Release();
    if (dev->depthView) dev->depthView->Release();
    if (dev->multisampled) dev->multisampled->Release();
    if (dev->texture) dev->texture->Release();
    free(dev);
}

}  // namespace

// Every new record puts itself at the head of the list. A plain delete would leave the list
// pointing at it, so records are unlinked first, as GR_D3D_FreeTexture does.
D3DTexture::D3DTexture(uint32_t w, uint32_t h, uint32_t mips) : width(w), height(h), mipCount(mips)
{
    next = g_Textures.all;
    g_Textures.all = this;
}

// Formats without a case give DXGI_FORMAT_UNKNOWN, which DeviceCanHold turns into a refusal.
// Format 8 maps to the typeless depth layout, whose views name their own formats in
// SetupDepthStencil.
DXGI_FORMAT GR_D3D_FormatToDXGI(uint32_t format)
{
    switch (format) {
    case 1:
    case 2: return DXGI_FORMAT_BC1_UNORM;
    case 3:
    case 4: return DXGI_FORMAT_BC2_UNORM;
    case 5: return DXGI_FORMAT_BC3_UNORM;
    case 6: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case 8: return DXGI_FORMAT_R24G8_TYPELESS;
    case 9: return DXGI_FORMAT_R16_FLOAT;
    case 10: return DXGI_FORMAT_R32_FLOAT;
    case 11: return DXGI_FORMAT_B4G4R4A4_UNORM;
    case 12: return DXGI_FORMAT_R8_UNORM;
    case 13: return DXGI_FORMAT_R8G8_UNORM;
    case 14: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case 15: return DXGI_FORMAT_R32G32B32A32_FLOAT;
    case 16: return DXGI_FORMAT_BC7_UNORM;
    default: return DXGI_FORMAT_UNKNOWN;
    }
}

// Block-compressed and unknown formats also land on the default of 1, so sizes should be computed
// with GR_D3D_RowPitch, which handles blocks separately.
uint32_t TextureFormat_BytesPerPixel(uint32_t format)
{
    switch (format) {
    case 6:
    case 8:
    case 10: return 4;
    case 9:
    case 11:
    case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
    }
}

bool TextureFormat_IsBlockCompressed(uint32_t format)
{
    return (format >= 1 && format <= 5) || format == 16;
}

// Bytes in one row of pixels, or one row of blocks with a partial block counted as whole. Width 10
// gives 40 in RGBA8 and 3 x 8 = 24 in format 1.
uint64_t GR_D3D_RowPitch(uint32_t format, uint32_t width)
{
    if (TextureFormat_IsBlockCompressed(format)) return static_cast<uint64_t>((width + 3) / 4) * BlockBytes(format);
    return static_cast<uint64_t>(width) * TextureFormat_BytesPerPixel(format);
}

// Goes with GR_D3D_RowPitch: rows of blocks for compressed formats, so height 10 counts as 3.
uint64_t GR_D3D_RowCount(uint32_t format, uint32_t height)
{
    return TextureFormat_IsBlockCompressed(format) ? (static_cast<uint64_t>(height) + 3) / 4 : height;
}

// Makes the record and, for ordinary textures, zeroed pixel memory; device objects come at the
// first GR_D3D_EnsureTexture. Targets and depth buffers get no pixels, and that absence is how
// SetupDeviceObjects recognises a render target.
D3DTexture* GR_D3D_CreateTexture(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t createFlags,
                                 uint32_t format)
{
    const bool target = (createFlags & kCreateRenderTarget) != 0;
    // The target flag wins when both are given, as for the screen target: the record becomes a
    // colour target and is not marked as depth.
    const bool depth = !target && (createFlags & kCreateDepthStencil) != 0;
    // An empty size still gives a valid record, without pixels. DeviceCanHold refuses it, so it
    // gets no device objects.
    if (width == 0 || height == 0) {
        auto* empty = new D3DTexture(0, 0, 0);
        empty->format = format;
        return empty;
    }
    // Only textures with pixel memory are cut to the device limit; the caller must read the size
    // back from the record, as it can be smaller than asked for.
    if (!target && !depth) {
        const uint32_t limit = static_cast<uint32_t>(GR_D3D_Device().maxTextureSize);
        width = std::min(width, limit);
        height = std::min(height, limit);
    }
    auto* r = new D3DTexture(width, height, (target || depth) ? 0 : mipCount);
    r->format = format;
    if (depth) r->flags |= kTexDepthStencil;
    if (createFlags & kCreateWantsMips) r->flags |= kTexWantsMips;
    if (createFlags & kCreateKeep) r->flags |= kTexKeep;
    if (!target && !depth) {
        const uint64_t bytes = LevelBytes(format, width, height);
        r->pixelAlloc = static_cast<uint8_t*>(calloc(1, static_cast<size_t>(bytes)));
        r->pixels = r->pixelAlloc;
    }
    return r;
}

D3DTexture* GR_D3D_CreateTextureFromPixels(const uint8_t* pixels, uint32_t size, uint32_t width, uint32_t height,
                                           TextureInfo* info, uint32_t format, uint32_t createFlags)
{
    // Target and depth bits are taken out so that the record gets pixel memory to copy into.
    D3DTexture* r = GR_D3D_CreateTexture(width, height, 0, createFlags & ~(kCreateRenderTarget | kCreateDepthStencil), format);
    if (createFlags & kCreateRawCopy) {
        // Copies bytes without looking at rows, up to the smaller of the source and the record's
        // memory.
        if (r->pixels != nullptr) memcpy(r->pixels, pixels, std::min<uint64_t>(size, LevelBytes(format, r->width, r->height)));
    } else {
        // The caller's own width is passed, not the record's, because it is the row length of the
        // source even when the record was cut to the device limit.
        Graphics::CopySurface(r, width, height, pixels, size, format);
    }
    if (info != nullptr) *info = {r->width, r->height, TextureFormat_BytesPerPixel(format) * 8, 0, format, 0xFFFFFFFFu, format};
    return r;
}

// Reads only the header and keeps a pointer to the data; the pixels are read or decoded when the
// device texture is set up. The data is not copied, so it must stay valid as long as the record
// can be rebuilt from it. Unknown leading bytes give nullptr, while a known kind with a bad header
// gives a 1 x 1 record.
D3DTexture* GR_D3D_CreateTextureFromImage(const uint8_t* data, uint32_t size, TextureInfo* info, uint32_t, bool allowScale)
{
    if (data == nullptr || size < 4) return nullptr;
    const bool raw = memcmp(data, "RAW ", 4) == 0;
    const bool dds = memcmp(data, "DDS ", 4) == 0;
    const bool png = data[0] == 0x89 && memcmp(data + 1, "PNG", 3) == 0;
    const bool other = png || memcmp(data, "fioq", 4) == 0 || memcmp(data, "2zoq", 4) == 0 ||
                       memcmp(data, "GIF8", 4) == 0 || (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF);
    if (!raw && !dds && !other) return nullptr;
    auto* r = new D3DTexture(1, 1, 0);
    r->format = kFormatRGBA8;
    r->source = data;
    r->sourceSize = size;
    if (!allowScale) r->flags |= kTexKeepFullResolution;
    if (raw && size >= kRawHeaderBytes) {
        r->width = ReadU32(data + 4);
        r->height = ReadU32(data + 8);
        r->format = ReadU32(data + 12) == kRawKind4444 ? 11 : kFormatRGBA8;
    } else if (other) {
        // Starts at -1 so that a reader which leaves the sizes unset fails the tests for positive
        // values.
        int32_t w = -1;
        int32_t h = -1;
        if (Image_ReadHeaderByKind(data, size, &w, &h) && w > 0 && h > 0) {
            r->width = static_cast<uint32_t>(w);
            r->height = static_cast<uint32_t>(h);
        } else {
            ErrorConsole->Output("an error occured");
        }
    } else if (!(dds && ReadDdsHeader(data, size, r))) {
        ErrorConsole->Output("an error occured");
        r->width = r->height = 1;
    }
    if (info != nullptr) {
        *info = {r->width, r->height, r->format == kFormatRGBA8 ? 32u : 16u, r->mipCount, r->format, 0xFFFFFFFFu, r->format};
    }
    return r;
}

// Copies source rows into the record's pixel memory and then, if a device texture exists, sends
// level 0 again. Empty sizes count as done; a different format or too little data is refused
// before anything is written.
bool Graphics::CopySurface(D3DTexture* r, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t size,
                           uint32_t format)
{
    if (r == nullptr || r->width == 0 || r->height == 0 || width == 0 || height == 0) return true;
    if (format != r->format) {
        ReleaseConsole->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const uint64_t bpp = TextureFormat_BytesPerPixel(format);
    const uint32_t rows = std::min(r->height, height);
    // The source needs full rows for the rows that are copied, even if the record is narrower: 50
    // rows of 100 RGBA8 pixels take 20000 bytes.
    if (static_cast<uint64_t>(size) < static_cast<uint64_t>(rows) * bpp * width) {
        ReleaseConsole->Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    if (r->pixels == nullptr) return false;
    const uint32_t columns = std::min(width, r->width);
    const uint64_t dstLine = r->width * bpp;
    // Source and record have different row lengths, so rows are copied one at a time, each side
    // stepping by its own.
    for (uint32_t y = 0; y < rows; ++y) memcpy(r->pixels + y * dstLine, pixels + y * width * bpp, columns * bpp);
    // Repeats the last copied column once to the right, so filtering at the image's edge does not
    // mix in the zeroed pixels beyond it. A 100 x 50 source in a 128 x 64 record fills column 100
    // from column 99.
    if (width < r->width) {
        for (uint32_t y = 0; y < rows; ++y) memcpy(r->pixels + y * dstLine + width * bpp, r->pixels + y * dstLine + (width - 1) * bpp, bpp);
    }
    if (height < r->height) {
        // The border row repeats the last source row, no wider than the record.
        memcpy(r->pixels + height * dstLine, pixels + (height - 1) * width * bpp, columns * bpp);
        // The corner pixel where the repeated row and column meet: in the same example, (100, 50)
        // takes source pixel (99, 49).
        if (width < r->width) memcpy(r->pixels + height * dstLine + width * bpp, pixels + ((height - 1) * width + width - 1) * bpp, bpp);
    }
    if (r->device != nullptr && r->device->texture != nullptr) UploadLevel(r->device->texture, 0, r->pixels, format, r->width, r->height);
    return true;
}

// Sends a changed part of the record's pixel memory to level 0. The caller writes r->pixels first;
// this only copies from there.
bool GR_D3D_UpdateTextureRegion(D3DTexture* r, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (r == nullptr || r->pixels == nullptr) return false;
    // Nothing to update yet: the first set-up uploads the whole pixel memory, changes included.
    if (r->device == nullptr || r->device->texture == nullptr) return true;
    const int32_t x0 = std::max(0, x);
    const int32_t y0 = std::max(0, y);
    // The sum is made in 64 bits so a large w cannot overflow. With the left side cut as well, x =
    // -4 and w = 10 leave columns 0 to 5.
    const int32_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, r->width);
    const int32_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, r->height);
    if (x1 <= x0 || y1 <= y0 || TextureFormat_IsBlockCompressed(r->format)) return true;
    const uint64_t bpp = TextureFormat_BytesPerPixel(r->format);
    const uint64_t line = static_cast<uint64_t>(x1 - x0) * bpp;
    // The rows are packed together first, so the upload pitch is the width of the region and not
    // of the texture.
    std::vector<uint8_t> block(line * static_cast<uint64_t>(y1 - y0));
    for (int32_t row = y0; row < y1; ++row) memcpy(&block[(row - y0) * line], r->pixels + (row * r->width + x0) * bpp, line);
    const D3D11_BOX box = {static_cast<UINT>(x0), static_cast<UINT>(y0), 0, static_cast<UINT>(x1), static_cast<UINT>(y1), 1};
    GR_D3D_Device().context->UpdateSubresource(r->device->texture, 0, &box, block.data(), static_cast<UINT>(line), 0);
    return true;
}

namespace {

// Builds the device side from the record's current width and height, which SetupD3DTexture may
// have swapped for the decoded size. pixels may be null, in which case the texture is made without
// an upload.
void SetupDeviceObjects(D3DTexture* r, int32_t mipMode, const uint8_t* pixels, uint64_t available)
{
    // Refused before anything is allocated, so r->device stays null and binding the record gives
    // the white texture.
    if (r->width > kMaxTextureSide || r->height > kMaxTextureSide) {
        char text[256];
        snprintf(text, sizeof(text),
                 "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum allowable dimension (%d)\n",
                 r->width, r->height, kMaxTextureSide);
        GR_D3D_Report(text);
        return;
    }
    // Decided by the record, not by the pixels argument, so an image whose decode failed is not
    // taken for a render target.
    const bool renderTarget = r->pixels == nullptr && r->source == nullptr && !(r->flags & kTexDepthStencil);
    // Zeroed memory matters: null pointers are how Release and the binding code tell which objects
    // were made.
    auto* dev = static_cast<D3DTextureDevice*>(calloc(1, sizeof(D3DTextureDevice)));
    dev->desc = {r->width, r->height, 1, 1, GR_D3D_FormatToDXGI(r->format), {1, 0}, D3D11_USAGE_DEFAULT,
                 D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // Has to come before GeneratedLevels, which gives a record without this flag no generated
    // levels.
    if (r->format == kFormatRGBA8 && !renderTarget) r->flags |= kTexMipCapable;
    uint32_t levels = GeneratedLevels(r, mipMode);
    if (r->flags & kTexDepthStencil) {
        SetupDepthStencil(r, dev, levels);
    } else {
        // Source data must hold every level uploaded from it: fewer levels when it is short.
        if (pixels != nullptr && (r->flags & kTexOwnMips)) levels = std::max(1u, LevelsThatFit(r, available, levels));
        // Data too short even for the base level is dropped, since the upload would read past its
        // end. The texture itself is still made.
        if (pixels != nullptr && available < LevelBytes(r->format, r->width, r->height)) {
            ErrorConsole->Output("Texture data holds %llu bytes, too few for %u x %u\n",
                                 static_cast<unsigned long long>(available), r->width, r->height);
            pixels = nullptr;
        }
        dev->desc.MipLevels = levels;
        CreateColourTexture(r, dev, renderTarget);
        if (dev->texture != nullptr && pixels != nullptr) {
            // With only one level left after the cut, the data goes through the plain level 0
            // upload instead.
            if ((r->flags & kTexOwnMips) && levels >= 2) {
                UploadOwnMips(r, dev->texture, pixels, levels);
            } else {
                UploadLevel(dev->texture, 0, pixels, r->format, r->width, r->height);
                // HalveLevel averages four 8-bit channels, so mips are generated for RGBA8 only.
                if (levels >= 2 && r->format == kFormatRGBA8) GenerateMips(r, dev->texture, pixels, levels);
            }
        }
        if (dev->texture != nullptr) CreateViews(dev, renderTarget);
    }
    // Stored even when a creation call failed, so the missing-device test in GR_D3D_EnsureTexture
    // does not start a new attempt at each use.
    r->device = dev;
    r->flags |= kTexResident;
}

}  // namespace

// Chooses the pixels and calls SetupDeviceObjects. The record's own pixel memory is used unless it
// has a source; then pixels given by the caller come first, and the source is read or decoded only
// without them.
void SetupD3DTexture(D3DTexture* r, int32_t mipMode, const uint8_t* given, uint32_t width, uint32_t height)
{
    // Cleared first because it describes the objects about to be replaced; the upload helpers set
    // it again if a chain is made.
    r->flags &= ~kTexHasMipChain;
    if (Device() == nullptr || !DeviceCanHold(r)) return;
    const uint8_t* pixels = r->pixels;
    uint64_t available = pixels != nullptr ? LevelBytes(r->format, r->width, r->height) : 0;
    DecodedImage decoded;
    // An image whose header is already too large for the device is refused below without being decoded.
    const bool tooLarge = r->width > kMaxTextureSide || r->height > kMaxTextureSide;
    if (r->source != nullptr) {
        pixels = given != nullptr ? given : (tooLarge ? nullptr : SourcePixels(r, &available, &decoded));
        // Given pixels are measured by the caller's size. If that comes to fewer bytes than the
        // record's base level needs, SetupDeviceObjects drops them.
        if (given != nullptr) available = LevelBytes(r->format, width, height);
    }
    // A scaled decode is smaller than the header said: the device texture takes the decoded size while
    // the record keeps its own.
    const uint32_t recordWidth = r->width;
    const uint32_t recordHeight = r->height;
    if (decoded.pixels != nullptr) {
        // The helpers take their sizes from the record, so it carries the decoded size during
        // set-up. A 1024 x 1024 image decoded at 512 x 512 gets a 512 device texture, and the
        // record then reads 1024 again.
        r->width = static_cast<uint32_t>(decoded.width);
        r->height = static_cast<uint32_t>(decoded.height);
    }
    SetupDeviceObjects(r, mipMode, pixels, available);
    r->width = recordWidth;
    r->height = recordHeight;
    Image_FreePixels(decoded.pixels);
}

// Makes sure the device objects exist and suit the mip mode, and resolves multisampled drawing
// when asked. Callers about to sample pass resolve; those binding a target do not. r->device may
// still be null afterwards, so it has to be tested.
void GR_D3D_EnsureTexture(D3DTexture* r, bool resolve, int32_t mipMode, const uint8_t* pixels, uint32_t width,
                          uint32_t height)
{
    if (r == nullptr) return;
    const uint32_t f = r->flags;
    // Mode 0 rebuilds a record that has a chain, mode 1 a mip-capable one without it. Mode 2
    // follows the record: it rebuilds when a wanted chain is missing, or when a chain exists that
    // was neither wanted nor supplied with the data.
    const bool stale = r->device == nullptr || (mipMode == 0 && (f & kTexHasMipChain)) ||
                       (mipMode == 1 && !(f & kTexHasMipChain) && (f & kTexMipCapable)) ||
                       (mipMode == 2 && (((f & kTexWantsMips) && !(f & kTexHasMipChain)) ||
                                         ((f & kTexHasMipChain) && !(f & (kTexWantsMips | kTexOwnMips)))));
    if (stale) {
        GR_D3D_ReleaseDeviceObjects(r);
        SetupD3DTexture(r, mipMode, pixels, width, height);
    }
    D3DTextureDevice* dev = r->device;
    // Copies the samples into the texture shaders read. Clearing the drawn-into bit keeps later
    // binds from resolving again until the record is next applied as a target.
    if (resolve && dev != nullptr && (dev->state & kDeviceDrawnInto) && (dev->state & kDeviceMultisampled) &&
        dev->texture != nullptr && dev->multisampled != nullptr) {
        GR_D3D_Device().context->ResolveSubresource(dev->texture, 0, dev->multisampled, 0, dev->desc.Format);
        dev->state &= ~kDeviceDrawnInto;
    }
}

// Uses the mip mode applied at stage 0, so a later bind at that stage under the same mode finds
// the objects ready.
void GR_D3D_PrefetchTexture(D3DTexture* r)
{
    GR_D3D_EnsureTexture(r, true, static_cast<int32_t>(g_RenderStateManager.GetAppliedSamplerState(0, SF_MipMode)));
}

// The pixels count only if the objects have to be built now and the record has a source. An
// up-to-date record ignores them.
void GR_D3D_UploadTexture(D3DTexture* r, const uint8_t* pixels, uint32_t width, uint32_t height)
{
    if (pixels == nullptr) return;
    GR_D3D_EnsureTexture(r, true, static_cast<int32_t>(g_RenderStateManager.GetAppliedSamplerState(0, SF_MipMode)),
                         pixels, width, height);
}

// Tells whether device objects could be dropped and rebuilt without loss. Render targets have
// neither pixels nor source, so their content exists only on the device.
bool GR_D3D_CanRecreate(const D3DTexture* r)
{
    return (r->flags & (kTexKeep | kTexDepthStencil)) == 0 && (r->pixels != nullptr || r->source != nullptr);
}

// Drops the device side only. The record, its pixels and its source stay, and the next
// GR_D3D_EnsureTexture builds the objects anew.
void GR_D3D_ReleaseDeviceObjects(D3DTexture* r)
{
    if (r == nullptr || r->device == nullptr) return;
    Release(r->device);
    r->device = nullptr;
    r->flags &= ~kTexResident;
}

void GR_D3D_SetTextureUnboundListener(DeviceTextureUnboundListener listener)
{
    g_UnboundListener = listener;
}

// Takes the record out of use but keeps it alive, unlike GR_D3D_FreeTexture. The listener is
// called while the device objects still exist.
void GR_D3D_UnbindTexture(D3DTexture* r)
{
    if (g_UnboundListener != nullptr) {
        g_UnboundListener(r);
    }
    VertexBuilder_ForgetTexture(r);
    GR_D3D_ForgetTarget(r);
    GR_D3D_ReleaseDeviceObjects(r);
}

void GR_D3D_SetTextureFreedListener(DeviceTextureFreedListener listener)
{
    g_FreedListener = listener;
}

// Removes every reference this code holds before deleting the record. Null counts as freed. False
// means the record is a colour target on the stack and is still alive.
bool GR_D3D_FreeTexture(D3DTexture* r)
{
    if (r == nullptr) return true;
    g_RenderStateManager.ForgetTexture(r);
    VertexBuilder_ForgetTexture(r);
    // Tested before the freed listener runs, so a refused record is not reported as gone. The
    // screen target is exempt, which lets GR_D3D_RecreateScreenTarget replace it while it is on
    // the stack.
    if (r != g_Textures.screen && GR_D3D_IsStackedColourTarget(r)) return false;
    // Engine textures that borrowed it would draw through a freed record.
    if (g_FreedListener != nullptr) {
        g_FreedListener(r);
    }
    GR_D3D_ForgetTarget(r);
    // The stages hold plain pointers; one left behind could equal the address of a later record,
    // whose bind would then be skipped as already done.
    GR_D3D_ForgetStageTexture(r);
    GR_D3D_ReleaseDeviceObjects(r);
    // Only the record's own allocation is freed. The source data belongs to the caller.
    free(r->pixelAlloc);
    // Walks the links rather than the records, so removing the head needs no special case.
    for (D3DTexture** link = &g_Textures.all; *link != nullptr; link = &(*link)->next) {
        if (*link == r) {
            *link = r->next;
            break;
        }
    }
    // Cleared so that WhiteView and the getters report no texture instead of a deleted one.
    if (g_Textures.white == r) g_Textures.white = nullptr;
    if (g_Textures.screen == r) g_Textures.screen = nullptr;
    delete r;
    return true;
}

// Fills the record's pixel memory only; the device texture is made when WhiteView first needs it.
// An existing white record must be freed before, as GR_D3D_CreateOwnTextures does.
void GR_D3D_CreateWhiteTexture()
{
    g_Textures.white = GR_D3D_CreateTexture(kWhiteSide, kWhiteSide, 1, 0, kFormatRGBA8);
    std::vector<uint8_t> white(kWhiteSide * kWhiteSide * 4, 0xFF);
    Graphics::CopySurface(g_Textures.white, kWhiteSide, kWhiteSide, white.data(), static_cast<uint32_t>(white.size()), kFormatRGBA8);
}

void GR_D3D_CreateScreenTarget()
{
    const WindowSettings* w = SharedRunnerBlock_Get();
    // At least 1 on each side: a window size of 0 would otherwise give an empty record that cannot
    // get device objects.
    g_Textures.screen = GR_D3D_CreateTexture(static_cast<uint32_t>(std::max(1, w->backBufferWidth)),
                                             static_cast<uint32_t>(std::max(1, w->backBufferHeight)), 1,
                                             kCreateRenderTarget | kCreateDepthStencil | kCreateKeep, kFormatRGBA8);
    // Built at once rather than at first use, with mip mode 0 as a target has no chain.
    GR_D3D_EnsureTexture(g_Textures.screen, true, 0);
}

// Used when the back-buffer size changes. Without a device the old target is freed and none takes
// its place, so the getter returns nullptr.
void GR_D3D_RecreateScreenTarget()
{
    if (g_Textures.screen != nullptr) GR_D3D_FreeTexture(g_Textures.screen);
    if (Device() != nullptr) GR_D3D_CreateScreenTarget();
}

void GR_D3D_FreeOwnTextures()
{
    if (g_Textures.white != nullptr) GR_D3D_FreeTexture(g_Textures.white);
    if (g_Textures.screen != nullptr) GR_D3D_FreeTexture(g_Textures.screen);
}

void GR_D3D_CreateOwnTextures()
{
    GR_D3D_FreeOwnTextures();
    GR_D3D_CreateWhiteTexture();
    GR_D3D_CreateScreenTarget();
}

D3DTexture* GR_D3D_GetWhiteTexture()
{
    return g_Textures.white;
}

D3DTexture* GR_D3D_GetScreenTarget()
{
    return g_Textures.screen;
}

// The records stay in the list, so walking it is not disturbed, and each one is rebuilt when next
// used. What was drawn into render targets is lost.
void GR_D3D_ReleaseAllDeviceTextures()
{
    for (D3DTexture* r = g_Textures.all; r != nullptr; r = r->next) GR_D3D_ReleaseDeviceObjects(r);
}

bool GR_D3D_IsSurfaceFormatSupported(uint32_t format)
{
    // Without a ready device there is nothing to ask, so a fixed list of uncompressed colour
    // formats answers.
    if (!GR_D3D_Device().deviceReady || Device() == nullptr) {
        return format == 6 || format == 9 || format == 10 || format == 12 || format == 13 || format == 14 || format == 15;
    }
    // TEXTURE2D, SHADER_SAMPLE, RENDER_TARGET and BLENDABLE.
    constexpr UINT kSurfaceSupport = 0xC220;
    UINT support = 0;
    if (FAILED(Device()->CheckFormatSupport(GR_D3D_FormatToDXGI(format), &support))) return false;
    // All four bits are required; a format that can be sampled but not blended, for example, is
    // refused.
    return (support & kSurfaceSupport) == kSurfaceSupport;
}

void GR_Display_InitTextures() {}

void GR_D3D_ResetTexturesForTest()
{
    // The stack and stages are emptied first, since they point at records deleted below. White and
    // screen are in the list and go with it, so their pointers are reset last.
    GR_D3D_ResetTargetsForTest();
    while (g_Textures.all != nullptr) {
        D3DTexture* r = g_Textures.all;
        g_RenderStateManager.ForgetTexture(r);
        GR_D3D_ReleaseDeviceObjects(r);
        free(r->pixelAlloc);
        g_Textures.all = r->next;
        delete r;
    }
    g_Textures = TextureState();
}
