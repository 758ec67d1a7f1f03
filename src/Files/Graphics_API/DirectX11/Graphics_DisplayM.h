// The Direct3D 11 device, its immediate context and the main window's swap chain, with the sizes drawn to.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>

#include <cstdint>

// Screen flags of the game header that the display reads.
constexpr uint32_t kScreenFlagFullscreen = 0x1;
constexpr uint32_t kScreenFlagVSync = 0x2;
constexpr uint32_t kScreenFlagInterpolate = 0x8;
constexpr uint32_t kScreenFlagKeepAspect = 0x10;
constexpr uint32_t kScreenFlagBorderless = 0x4000;
constexpr uint32_t kScreenFlagDiscardSwap = 0x40000;

// The process-wide device record (main thread only).
struct GraphicsDevice {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_9_1;
    uint8_t deviceLost = 0;
    // IDXGISwapChain1 when it could be obtained, else the base interface.
    IDXGISwapChain* swapChain = nullptr;
    uint8_t legacySwapChain = 0;
    HMONITOR restrictOutputMonitor = nullptr;
    ID3D11Texture2D* backBuffer = nullptr;
    ID3D11RenderTargetView* backBufferRTV = nullptr;
    int32_t swapWidth = 0;
    int32_t swapHeight = 0;
    HWND windowHandle = nullptr;
    uint32_t screenFlags = 0;
    uint8_t createdVSync = 0;
    uint32_t createdFlags = 0;
    // DXGI flags the chain was last created or resized with (Wine does not report them back).
    uint32_t swapFlags = 0;
    BOOL tearingSupported = FALSE;
    DXGI_ADAPTER_DESC adapterDesc = {};
    int32_t renderWidth = 640;
    int32_t renderHeight = 480;
    // The back-buffer size: this record owns it (written only by the display code, which hands a
    // copy to the window record where the window itself changes); the swap size above is what the
    // chain was last made with.
    int32_t backBufferWidth = 640;
    int32_t backBufferHeight = 480;
    int32_t pendingWidth = -1;
    int32_t pendingHeight = -1;
    int32_t savedWidth = -1;
    int32_t savedHeight = -1;
    int32_t requestedWidth = 640;
    int32_t requestedHeight = 480;
    uint8_t keepWindowPlace = 0;
    // Sample counts (2, 4, 8, 16) the device supports for render targets, as bits of those values.
    uint32_t multisampleMask = 0;
    uint32_t multisampleCount = 0;
    int32_t maxTextureSize = 2048;
    uint8_t deviceReady = 0;
    int32_t viewport[4] = {0, 0, 640, 480};
    int32_t deviceViewport[4] = {0, 0, 640, 480};
    int32_t scissorRect[4] = {0, 0, 640, 480};
    float viewArea[5] = {0, 0, 640, 480, 0};  // x, y, width, height, angle (degrees)
    uint8_t interpolate = 0;
    uint8_t keepAspect = 0;
    uint8_t firstStart = 1;  // cleared when the window was handed over by game_change
};

GraphicsDevice& GR_D3D_Device();
// Back to the start values (tests); releases nothing.
void GR_D3D_ResetDeviceRecordForTest();


// Start-up ("Init Graphics"): false when no device could be made.
bool GR_D3D_Init(HWND window, int32_t width, int32_t height, uint32_t screenFlags);
bool GR_D3D_InitDevice(HWND window, int32_t width, int32_t height, uint32_t screenFlags);
bool GR_D3D_CreateDevice();
void GR_D3D_CreateSwapChain(HWND window, int32_t width, int32_t height, uint32_t screenFlags);
bool GR_D3D_SwapChainNeedsRecreate(uint32_t screenFlags);
void GR_D3D_RecreateDevice();
void GR_D3D_ReleaseDevice();
void GR_D3D_Shutdown();
// The two halves of GR_D3D_Shutdown as the runner's shutdown steps name them: the display layer's
// release (default white texture, surfaces, user vertex buffers) and the render-state manager's
// objects with the device.
void Display_Release();
void RenderState_Release();

// Display reset: the window's full-screen state and size applied to the window and the swap chain.
void GraphicsResetM();
// The device side of GR_Draw_ResetDisplay (surfaces are freed first above).
bool GR_D3D_ResetDisplay();
void Window_ApplyRequestedSize();
// The end of graphics initialisation: the debug overlay sets up its graphics.
void Display_PostInitHook();
void Display_BeforeModalHook();

void GR_D3D_SetRenderSize(int32_t width, int32_t height);
void GR_D3D_GetRenderSize(int32_t* width, int32_t* height);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
// A new context holds none of the viewport, scissor and stage views the record says: each is set
// again at its next use.
void GR_D3D_ForgetDeviceBindings();
void GR_D3D_SetViewArea(float x, float y, float width, float height, float angle);

void Display_SetVSync(bool on);
void Display_SetAntialias(uint32_t samples);
// The display extent reported to scripts (the chosen output's, the monitor's in full screen); its
// one owner is this pair.
int32_t Display_GetWidth();
int32_t Display_GetHeight();
void Display_SetExtent(int32_t width, int32_t height);
int32_t Display_GetMouseX();
int32_t Display_GetMouseY();
void Display_SetMousePosition(int32_t x, int32_t y);
int32_t GR_D3D_GetWindowMaxWidth();
int32_t GR_D3D_GetWindowMaxHeight();
bool GR_D3D_ShadersSupported();
RECT Display_GetMonitorRect();
SIZE Display_GetMonitorSize();

// Unbinds every render target of the context (no-op without one).
void GR_D3D_UnbindRenderTargets();
