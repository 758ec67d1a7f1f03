// Device textures: records of images that can live on the GPU, their device objects, stage binding and the render-target stack.
#pragma once

#include <d3d11.h>

#include <cstdint>
#include <functional>

// Record flags.
constexpr uint32_t kTexKeepFullResolution = 0x2;
constexpr uint32_t kTexWantsMips = 0x10;
constexpr uint32_t kTexHasMipChain = 0x20;
constexpr uint32_t kTexMipCapable = 0x40;
constexpr uint32_t kTexResident = 0x80;
constexpr uint32_t kTexKeep = 0x100;
constexpr uint32_t kTexDepthStencil = 0x200;
constexpr uint32_t kTexOwnMips = 0x400;

// Creation flags of GR_D3D_CreateTexture.
constexpr uint32_t kCreateRenderTarget = 0x2;
constexpr uint32_t kCreateDepthStencil = 0x4;
constexpr uint32_t kCreateWantsMips = 0x20;
constexpr uint32_t kCreateKeep = 0x40;
constexpr uint32_t kCreateRawCopy = 0x80;

// The ordinary engine format (R8G8B8A8).
constexpr uint32_t kFormatRGBA8 = 6;
// ASTC-compressed data (sprites may carry it); Direct3D 11 has no ASTC format, so it is refused.
constexpr uint32_t kFormatASTC = 17;
// Device part state bits.
constexpr uint32_t kDeviceDrawnInto = 0x1;
constexpr uint32_t kDeviceMultisampled = 0x2;
// Entries of the render-target stack and colour targets per entry.
constexpr int kTargetStackSize = 8;
constexpr int kColourTargets = 4;

struct D3DTextureDevice {
    D3D11_TEXTURE2D_DESC desc;
    ID3D11Texture2D* texture;
    ID3D11ShaderResourceView* view;
    ID3D11Texture2D* multisampled;
    ID3D11RenderTargetView* targetView;
    ID3D11DepthStencilView* depthView;
    uint32_t state;
};

struct D3DTexture {
    D3DTexture(uint32_t width, uint32_t height, uint32_t mipCount);

    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipCount = 0;
    int32_t textureId = -1;
    uint32_t sampleCount = 1;
    uint32_t flags = 0;
    D3DTextureDevice* device = nullptr;
    uint8_t* pixelAlloc = nullptr;
    uint8_t* pixels = nullptr;
    const uint8_t* source = nullptr;
    uint32_t sourceSize = 0;
    D3DTexture* next = nullptr;
};

// The texture info record handed to the engine texture table.
struct TextureInfo {
    uint32_t width, height, bitsPerPixel, mipCount, format, reserved, lastFormat;
};

DXGI_FORMAT GR_D3D_FormatToDXGI(uint32_t format);
// Bytes per pixel of CPU copies (block-compressed formats: 1).
uint32_t TextureFormat_BytesPerPixel(uint32_t format);
bool TextureFormat_IsBlockCompressed(uint32_t format);
// Bytes of one row of pixels (block-compressed: one row of 4 x 4 blocks) and the number of such rows.
uint64_t GR_D3D_RowPitch(uint32_t format, uint32_t width);
uint64_t GR_D3D_RowCount(uint32_t format, uint32_t height);

D3DTexture* GR_D3D_CreateTexture(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t createFlags,
                                 uint32_t format);
D3DTexture* GR_D3D_CreateTextureFromPixels(const uint8_t* pixels, uint32_t size, uint32_t width, uint32_t height,
                                           TextureInfo* info, uint32_t format, uint32_t createFlags);
D3DTexture* GR_D3D_CreateTextureFromImage(const uint8_t* data, uint32_t size, TextureInfo* info, uint32_t format,
                                          bool allowScale);
namespace Graphics {
bool CopySurface(D3DTexture* record, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t size,
                 uint32_t format);
}
bool GR_D3D_UpdateTextureRegion(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);

void SetupD3DTexture(D3DTexture* record, int32_t mipMode, const uint8_t* pixels, uint32_t width, uint32_t height);
void GR_D3D_EnsureTexture(D3DTexture* record, bool resolve, int32_t mipMode, const uint8_t* pixels = nullptr,
                          uint32_t width = 0, uint32_t height = 0);
void GR_D3D_PrefetchTexture(D3DTexture* record);
void GR_D3D_UploadTexture(D3DTexture* record, const uint8_t* pixels, uint32_t width, uint32_t height);
// Whether the device copy can be released and made again unchanged: not kept, not a depth buffer and
// with pixels or an encoded source in memory (a render target's content lives only on the device).
bool GR_D3D_CanRecreate(const D3DTexture* r);
void GR_D3D_ReleaseDeviceObjects(D3DTexture* record);
void GR_D3D_UnbindTexture(D3DTexture* record);
// Told as a record's device copy is released by GR_D3D_UnbindTexture (a page flushed); null: none.
using DeviceTextureUnboundListener = void (*)(const D3DTexture* record);
void GR_D3D_SetTextureUnboundListener(DeviceTextureUnboundListener listener);
// Told as a record is freed, before it goes (the engine texture table ends the borrows of it: it
// registers this with its first borrow); null: none.
using DeviceTextureFreedListener = void (*)(const D3DTexture* record);
void GR_D3D_SetTextureFreedListener(DeviceTextureFreedListener listener);
// Frees the record; false (nothing freed) while it is a colour target on the render-target stack:
// script-facing callers raise the error, rebuild and shutdown paths do not.
bool GR_D3D_FreeTexture(D3DTexture* record);
// The script error for a refused free.
extern const char* const kFreeTargetRefusal;

void GR_D3D_SetTexture(int stage, D3DTexture* record);
void GR_D3D_BindTexture(int stage, D3DTexture* record, bool force);
void GR_D3D_ResetStageTextures();
// The context's stages are no longer known to hold the views last bound (a new context): the next
// reset binds every stage again.
void GR_D3D_ForgetBoundViews();
D3DTexture* GR_D3D_GetStageTexture(int stage);
uint32_t& GR_D3D_TextureBindCount();

bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
bool GR_D3D_SetRenderTarget(int slot, D3DTexture* record, D3DTexture* depthRecord);
void GR_D3D_ApplyRenderTargets();
int GR_D3D_TargetStackIndex();

// The views the current stack level draws into (the back buffer when it names no colour target).
struct D3D11Targets {
    ID3D11RenderTargetView* colour[kColourTargets];
    ID3D11DepthStencilView* depth;
    int32_t width;
    int32_t height;
};
D3D11Targets GR_D3D_CurrentTargets();
// Runs draw once per colour target of the current level, each bound alone when there are several.
void GR_D3D_ForEachColourTarget(const std::function<void()>& draw);

void GR_D3D_CreateWhiteTexture();
void GR_D3D_CreateScreenTarget();
void GR_D3D_RecreateScreenTarget();
void GR_D3D_FreeOwnTextures();
void GR_D3D_CreateOwnTextures();
D3DTexture* GR_D3D_GetWhiteTexture();
D3DTexture* GR_D3D_GetScreenTarget();
// Releases every record's device part (device loss and release).
void GR_D3D_ReleaseAllDeviceTextures();
bool GR_D3D_IsSurfaceFormatSupported(uint32_t format);
// The display layer's texture set-up at the end of "Init Graphics": this renderer's own textures are
// made with the device, so there is nothing left to do.
void GR_Display_InitTextures();
// Frees every record and empties the stack and stages (tests).
void GR_D3D_ResetTexturesForTest();
