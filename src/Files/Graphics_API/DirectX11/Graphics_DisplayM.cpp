// The device record: device creation, the swap chain and its re-creation, display resets, sizes and shutdown.
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"

#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/DeviceObjects.h"
#include "Files/Graphics_API/DirectX11/DisplayOutput.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <dxgi1_3.h>
#include <dxgi1_5.h>

#include <cmath>
#include <cstring>

#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitDisplay, __LINE__)

namespace {

// Whether the context holds the viewport and the scissor of the device record (deviceViewport,
// scissorRect), so that setting the same ones again costs no call: the frame's passes set the
// window's viewport several times over.
struct AppliedRects {
    bool viewport = false;
    bool scissor = false;
};
// Both flags start false, meaning that the context's state is unknown and the next call must go
// through whatever the record holds.
AppliedRects g_Applied;

// The display extent before an output was chosen.
constexpr int32_t kStartDisplayWidth = 640;
constexpr int32_t kStartDisplayHeight = 480;

// Filled through Display_SetExtent by the output choice and by a change to full screen; it
// describes the display, not the window or the back buffer.
int32_t g_ActualDisplayWidth = kStartDisplayWidth;
int32_t g_ActualDisplayHeight = kStartDisplayHeight;

// D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT: the swap chain is BGRA and
// video textures may share the device.
constexpr UINT kDeviceFlags = 0x820;
// Swap-chain flags: mode switch plus the frame-latency waitable object, and tearing on top.
constexpr UINT kSwapFlagsWindowed = 0x42;
constexpr UINT kSwapFlagsTearing = 0x842;
// Sample counts probed for multisampled render targets.
constexpr uint32_t kSampleCounts[] = {2, 4, 8, 16};
// The largest texture side by feature level.
constexpr int32_t kMaxTextureSide11 = 16384;
constexpr int32_t kMaxTextureSide10 = 8192;
constexpr int32_t kMaxTextureSide93 = 4096;
constexpr int32_t kMaxTextureSideLow = 2048;

// The one device record; other files reach it by reference through GR_D3D_Device, so its fields
// can change outside this file.
GraphicsDevice g_Device;

// Takes the pointer by reference and sets it to null, so that releasing twice does nothing and the
// null checks in this file stay meaningful.
template <class T>
void SafeRelease(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

// The settings live in the shared runner block, which must exist before anything here is called:
// the pointer is used without a check.
WindowSettings& Window()
{
    return *SharedRunnerBlock_Get();
}

// The one writer of the back-buffer size.
void SetBackBufferSize(int32_t width, int32_t height)
{
    g_Device.backBufferWidth = width;
    g_Device.backBufferHeight = height;
}

// The window record keeps a copy as the window's largest size: the screen target is made that large
// and a process that takes the window over reads it there.
void PublishBackBufferSize()
{
    Window().backBufferWidth = g_Device.backBufferWidth;
    Window().backBufferHeight = g_Device.backBufferHeight;
}

// Borderless full screen is an ordinary window of monitor size for DXGI, so it counts as windowed
// in the choice of swap chain and fullscreen state.
bool WantsExclusive()
{
    return Window().fullscreen != 0 && Window().borderlessFullscreen == 0;
}

// Feature levels are ordered numbers, so newer ones fall into the highest class. The last return
// is for 9_1 and 9_2.
int32_t MaxTextureSize(D3D_FEATURE_LEVEL level)
{
    if (level >= D3D_FEATURE_LEVEL_11_0) return kMaxTextureSide11;
    if (level >= D3D_FEATURE_LEVEL_10_0) return kMaxTextureSide10;
    if (level == D3D_FEATURE_LEVEL_9_3) return kMaxTextureSide93;
    return kMaxTextureSideLow;
}

// The function is looked up at run time, so a system without the library or the export goes on
// without it.
void EnableMMCSS()
{
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (dwm == nullptr) {
        return;
    }
    DebugConsole->Output("Enable DwmEnableMMCSS\n");
    using EnableFn = HRESULT(WINAPI*)(BOOL);
    auto enable = reinterpret_cast<EnableFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmEnableMMCSS")));
    if (enable != nullptr) {
        enable(TRUE);
    }
}

// Decides the mode at start: the process that created the shared block goes by the screen flags,
// one that found it existing by the mode recorded there. For full screen the caller's width and
// height are replaced by the monitor's, so the swap chain is created at monitor size.
void DecideFullscreen(int32_t* width, int32_t* height)
{
    const bool full = g_Device.firstStart ? (g_Device.screenFlags & kScreenFlagFullscreen) != 0
                                          : Window().fullscreen != 0;
    if (!full) {
        Window().fullscreen = 0;
        Window().exclusiveFullscreenActive = 0;
        return;
    }
    Window().fullscreen = 1;
    Window().exclusiveFullscreenActive = Window().borderlessFullscreen ? 0 : 1;
    if (g_Device.firstStart) {
        // Keeps the windowed size before the monitor's replaces it; GraphicsResetM makes it the
        // pending size when full screen is left.
        g_Device.savedWidth = *width;
        g_Device.savedHeight = *height;
    }
    const SIZE monitor = Display_GetMonitorSize();
    *width = monitor.cx;
    *height = monitor.cy;
    SetBackBufferSize(monitor.cx, monitor.cy);
    PublishBackBufferSize();
}

// Builds a mask in which each sample count is its own bit. Colour support sets the bits and
// missing depth support clears them again, so a count remains if both formats have it: colour 2, 4
// and 8 gives 14, and depth with just 2 and 4 reduces that to 6.
void ProbeMultisampling()
{
    g_Device.multisampleMask = 0;
    for (uint32_t count : kSampleCounts) {
        UINT levels = 0;
        CHECK_HR(g_Device.device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, count, &levels),
                 "GR_D3D_Device->CheckMultisampleQualityLevels");
        if (levels != 0) g_Device.multisampleMask |= count;
    }
    for (uint32_t count : kSampleCounts) {
        UINT levels = 0;
        CHECK_HR(g_Device.device->CheckMultisampleQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT, count, &levels),
                 "GR_D3D_Device->CheckMultisampleQualityLevels");
        if (levels == 0) g_Device.multisampleMask &= ~count;
    }
}

// Writes the device, context and level straight into the record, so the record must hold neither
// object on entry.
HRESULT TryCreateDevice(D3D_DRIVER_TYPE type)
{
    static const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                                D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                                D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,
                                                D3D_FEATURE_LEVEL_9_1};
    HRESULT hr = D3D11CreateDevice(nullptr, type, nullptr, kDeviceFlags, kLevels, 7, D3D11_SDK_VERSION,
                                   &g_Device.device, &g_Device.featureLevel, &g_Device.context);
    if (hr == E_INVALIDARG) {
        // A system without Direct3D 11.1 refuses the list that names 11_1.
        hr = D3D11CreateDevice(nullptr, type, nullptr, kDeviceFlags, kLevels + 1, 6, D3D11_SDK_VERSION,
                               &g_Device.device, &g_Device.featureLevel, &g_Device.context);
    }
    return hr;
}

// The record's own rules after every step that makes or drops device objects: a context with its
// device, a chain on a device, a back buffer from the chain and its view on the back buffer.
void AssertRecordConsistent()
{
    SUPPORT_ASSERT((g_Device.device == nullptr) == (g_Device.context == nullptr));
    SUPPORT_ASSERT(g_Device.deviceReady == 0 || g_Device.device != nullptr);
    SUPPORT_ASSERT(g_Device.swapChain == nullptr || g_Device.device != nullptr);
    SUPPORT_ASSERT(g_Device.backBuffer == nullptr || g_Device.swapChain != nullptr);
    SUPPORT_ASSERT(g_Device.backBufferRTV == nullptr || g_Device.backBuffer != nullptr);
    SUPPORT_ASSERT(g_Device.swapWidth >= 0 && g_Device.swapHeight >= 0);
}

// Views still bound to the context hold references to the buffer, so unbinding comes first.
// ResizeBuffers fails while any reference to a back buffer remains.
void ReleaseBackBuffer()
{
    GR_D3D_UnbindRenderTargets();
    SafeRelease(g_Device.backBufferRTV);
    SafeRelease(g_Device.backBuffer);
}

// Clears the chain together with the facts recorded about it, so that nothing is compared with a
// chain that is gone. The back buffer must be released before, as the record allows none without a
// chain.
void ForgetSwapChain()
{
    SafeRelease(g_Device.swapChain);
    g_Device.restrictOutputMonitor = nullptr;
    g_Device.legacySwapChain = 0;
    g_Device.createdVSync = 0;
    g_Device.createdFlags = 0;
}

// Chooses the flags from the current state: a fullscreen or discard chain gets just the mode
// switch, a windowed flip chain the waitable object too, and tearing is added if it is supported
// and vsync is off.
UINT ResizeFlags(BOOL inFullscreen)
{
    UINT flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    if (!inFullscreen && (g_Device.screenFlags & kScreenFlagDiscardSwap) == 0) {
        flags = kSwapFlagsWindowed;
        if (g_Device.tearingSupported && !g_Sync) flags = kSwapFlagsTearing;
    }
    return flags;
}

// Resizes the existing chain in place; false when the device was rebuilt instead.
bool ResizeSwapChain()
{
    ReleaseBackBuffer();
    ReleaseConsole->Output("Resizing swap chain to %d by %d...\n", g_Device.swapWidth, g_Device.swapHeight);
    BOOL inFullscreen = FALSE;
    g_Device.swapChain->GetFullscreenState(&inFullscreen, nullptr);
    const UINT flags = ResizeFlags(inFullscreen);
    g_Device.swapFlags = flags;
    // A discard chain has one buffer; flip chains need at least two. The count has to agree with
    // the one used at creation.
    const UINT count = (g_Device.screenFlags & kScreenFlagDiscardSwap) ? 1 : 2;
    g_Device.swapChain->ResizeBuffers(count, g_Device.swapWidth, g_Device.swapHeight, DXGI_FORMAT_B8G8R8A8_UNORM,
                                      flags);
    if (!WantsExclusive()) {
        g_Device.swapChain->SetFullscreenState(FALSE, nullptr);
        Window().exclusiveFullscreenActive = 0;
    } else {
        const HRESULT hr = g_Device.swapChain->SetFullscreenState(TRUE, nullptr);
        // DXGI_STATUS_OCCLUDED is a success code although the switch did not take place, so it is
        // tested separately.
        if (SUCCEEDED(hr) && hr != DXGI_STATUS_OCCLUDED) {
            ReleaseConsole->Output("Successfully set fullscreen state during resize\n");
            Window().exclusiveFullscreenActive = 1;
        } else {
            ReleaseConsole->Output("Couldn't set app to fullscreen (HRESULT: 0x%08X). Will try again later...\n",
                                   static_cast<unsigned>(hr));
            Window().exclusiveFullscreenActive = 0;
        }
    }
    // The second resize comes after the fullscreen state was set, because a flip-model chain needs
    // its buffers resized after such a transition before it can present. Its result is the one
    // checked.
    const HRESULT hr = g_Device.swapChain->ResizeBuffers(count, g_Device.swapWidth, g_Device.swapHeight,
                                                         DXGI_FORMAT_B8G8R8A8_UNORM, flags);
    // Re-creation builds a chain and binds its back buffer by itself, so the caller is told to
    // stop here.
    if (hr == DXGI_ERROR_DEVICE_REMOVED) {
        GR_D3D_RecreateDevice();
        return false;
    }
    CHECK_HR(hr, "g_SwapChain->ResizeBuffers");
    return true;
}

void DestroySwapChainForRecreate()
{
    ReleaseConsole->Output("Destroying swap chain for recreation\n");
    BOOL inFullscreen = FALSE;
    g_Device.swapChain->GetFullscreenState(&inFullscreen, nullptr);
    // DXGI doesn't allow a chain to be released while it is in full screen, so that state is left
    // first.
    if (inFullscreen) {
        ReleaseConsole->Output("Exiting fullscreen before destroying swap chain\n");
        g_Device.swapChain->SetFullscreenState(FALSE, nullptr);
    }
    ReleaseBackBuffer();
    g_Device.context->Flush();
    ForgetSwapChain();
}

// Leaves the answer in the record, where chain creation and resizing read it. It must run before
// the chain is created, and each path sets the value, so none is left from an earlier chain.
void QueryTearing(IDXGIFactory* factory)
{
    if (g_Device.screenFlags & kScreenFlagDiscardSwap) {
        g_Device.tearingSupported = FALSE;
        ReleaseConsole->Output(
            "DXGI_FEATURE_PRESENT_ALLOW_TEARING is not supported when using DXGI_SWAP_EFFECT_DISCARD - frame rate may be capped to monitor refresh rate\n");
        return;
    }
    IDXGIFactory5* factory5 = nullptr;
    if (FAILED(factory->QueryInterface(__uuidof(IDXGIFactory5), reinterpret_cast<void**>(&factory5)))) {
        g_Device.tearingSupported = FALSE;
        ReleaseConsole->Output("IDXGIFactory5 not available (Windows 10 1803+ required for tearing support)\n");
        return;
    }
    // A failed query counts as no support, since the flag must not be used on a system that
    // doesn't know it.
    if (FAILED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &g_Device.tearingSupported,
                                             sizeof(g_Device.tearingSupported)))) {
        g_Device.tearingSupported = FALSE;
    }
    factory5->Release();
    ReleaseConsole->Output(g_Device.tearingSupported
                               ? "DXGI_FEATURE_PRESENT_ALLOW_TEARING is supported - variable refresh rate displays will work correctly\n"
                               : "DXGI_FEATURE_PRESENT_ALLOW_TEARING is not supported - frame rate may be capped to monitor refresh rate\n");
}

// Describes the chain for both legacy cases, direct use and the fallback after a failed modern
// call, from the sizes and flags in the record.
DXGI_SWAP_CHAIN_DESC LegacyDescription(HWND window, bool windowed)
{
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = g_Device.swapWidth;
    desc.BufferDesc.Height = g_Device.swapHeight;
    // 0 over 1 leaves the refresh rate open for DXGI to choose.
    desc.BufferDesc.RefreshRate = {0, 1};
    desc.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    const bool discard = (g_Device.screenFlags & kScreenFlagDiscardSwap) != 0;
    // The count goes with the swap effect chosen below: the flip model requires two buffers or
    // more.
    desc.BufferCount = discard ? 1 : 2;
    desc.OutputWindow = window;
    desc.Windowed = windowed ? TRUE : FALSE;
    desc.SwapEffect = discard ? DXGI_SWAP_EFFECT_DISCARD : DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    return desc;
}

// Keeps IDXGISwapChain1 when the chain has it, else the base interface.
void AdoptSwapChain(IDXGISwapChain* chain)
{
    // The query adds a reference of its own, so the original one is released on success. Otherwise
    // the record takes over the original, and in both cases ends up with exactly one.
    IDXGISwapChain1* chain1 = nullptr;
    if (SUCCEEDED(chain->QueryInterface(__uuidof(IDXGISwapChain1), reinterpret_cast<void**>(&chain1)))) {
        chain->Release();
        g_Device.swapChain = chain1;
    } else {
        ReleaseConsole->Output("Warning: Could not query IDXGISwapChain1 interface\n");
        g_Device.swapChain = chain;
    }
}

// Creates a flip-model chain for a window or borderless full screen, and on failure retries with
// the legacy description. If that fails too, it returns with the record's chain still null, which
// BindBackBuffer accepts.
void CreateModernSwapChain(IDXGIFactory* factory, IDXGIFactory2* factory2, HWND window, IDXGIOutput* output)
{
    ReleaseConsole->Output("Using IDXGIFactory2::CreateSwapChainForHwnd (modern API for windowed mode)\n");
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = g_Device.swapWidth;
    desc.Height = g_Device.swapHeight;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    // Without scaling, the image is not stretched while the window and the buffers differ in size.
    desc.Scaling = DXGI_SCALING_NONE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    desc.Flags = kSwapFlagsWindowed;
    // Tearing goes with vsync off. If g_Sync changes later, GR_D3D_SwapChainNeedsRecreate notices
    // the difference and the flags are chosen anew.
    if (g_Device.tearingSupported && !g_Sync) {
        ReleaseConsole->Output("Adding DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING to swap chain flags\n");
        desc.Flags = kSwapFlagsTearing;
    }
    g_Device.swapFlags = desc.Flags;
    IDXGISwapChain1* chain1 = nullptr;
    HRESULT hr = factory2->CreateSwapChainForHwnd(g_Device.device, window, &desc, nullptr, output, &chain1);
    if (SUCCEEDED(hr)) {
        g_Device.swapChain = chain1;
        g_Device.legacySwapChain = 0;
    } else {
        ReleaseConsole->Output(
            "CreateSwapChainForHwnd failed with HRESULT 0x%08X, falling back to legacy CreateSwapChain API\n",
            static_cast<unsigned>(hr));
        DXGI_SWAP_CHAIN_DESC legacy = LegacyDescription(window, true);
        // Replaces the flags of the refused description, so the record names those the chain
        // really has.
        g_Device.swapFlags = legacy.Flags;
        IDXGISwapChain* chain = nullptr;
        hr = factory->CreateSwapChain(g_Device.device, &legacy, &chain);
        CHECK_HR(hr, "pDXGIFactory1->CreateSwapChain (fallback after CreateSwapChainForHwnd failure)");
        if (chain == nullptr) return;
        AdoptSwapChain(chain);
        // A windowed chain marked as legacy doesn't match what GR_D3D_SwapChainNeedsRecreate
        // expects, so the next GR_D3D_CreateSwapChain that gets that far rebuilds it and tries the
        // modern call again.
        g_Device.legacySwapChain = 1;
        ReleaseConsole->Output("Successfully created swap chain using legacy API fallback\n");
    }
    IDXGISwapChain2* chain2 = nullptr;
    if (SUCCEEDED(g_Device.swapChain->QueryInterface(__uuidof(IDXGISwapChain2), reinterpret_cast<void**>(&chain2)))) {
        // Allows one queued frame, which keeps the delay between drawing and display short. Where
        // IDXGISwapChain2 is absent, the default stays.
        chain2->SetMaximumFrameLatency(1);
        ReleaseConsole->Output("Set swap chain maximum frame latency to 1\n");
        chain2->Release();
    }
    Window().exclusiveFullscreenActive = 0;
    // Without this DXGI would switch to full screen on Alt+Enter by itself, and the window record
    // would no longer match the chain.
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
}

// Serves exclusive full screen, discard chains and systems without IDXGIFactory2. The description
// asks for a fullscreen chain just in the exclusive case.
void CreateLegacySwapChain(IDXGIFactory* factory, HWND window)
{
    const bool exclusive = WantsExclusive();
    ReleaseConsole->Output(exclusive ? "Using legacy CreateSwapChain API for exclusive fullscreen mode\n"
                                     : "IDXGIFactory2 not available, falling back to legacy CreateSwapChain API\n");
    DXGI_SWAP_CHAIN_DESC desc = LegacyDescription(window, !exclusive);
    g_Device.swapFlags = desc.Flags;
    IDXGISwapChain* chain = nullptr;
    const HRESULT hr = factory->CreateSwapChain(g_Device.device, &desc, &chain);
    CHECK_HR(hr, "pDXGIFactory->CreateSwapChain (legacy fallback)");
    if (chain == nullptr) return;
    AdoptSwapChain(chain);
    g_Device.legacySwapChain = 1;
    if (!exclusive) {
        Window().exclusiveFullscreenActive = 0;
    } else if (hr == DXGI_STATUS_OCCLUDED) {
        ReleaseConsole->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
        Window().exclusiveFullscreenActive = 0;
    } else {
        Window().exclusiveFullscreenActive = 1;
    }
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
}

// Walks from the device to its adapter and on to the factory that made it, since the chain must
// come from that same factory. A failed step leaves its pointer null and the later steps are
// skipped. Needs a device and its context.
void BuildSwapChain(HWND window)
{
    GR_D3D_UnbindRenderTargets();
    // Direct3D 11 destroys objects late. Flushing after the old chain was released lets it go for
    // good, which matters because a window can't have two flip-model chains.
    g_Device.context->Flush();
    IDXGIDevice* dxgiDevice = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIFactory* factory = nullptr;
    CHECK_HR(g_Device.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice)),
             "GR_D3D_Device->QueryInterface");
    if (dxgiDevice != nullptr) CHECK_HR(dxgiDevice->GetAdapter(&adapter), "pDXGIDevice->GetAdapter");
    if (adapter != nullptr) {
        CHECK_HR(adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)),
                 "pDXGIAdapter->GetParent");
        CHECK_HR(adapter->GetDesc(&g_Device.adapterDesc), "pDXGIAdapter->GetDesc");
    }
    if (factory != nullptr) {
        QueryTearing(factory);
        IDXGIOutput* output = GR_D3D_ChooseOutput(window, adapter, &g_Device.restrictOutputMonitor);
        ReleaseConsole->Output("Creating swap chain at %d by %d\n", g_Device.swapWidth, g_Device.swapHeight);
        IDXGIFactory2* factory2 = nullptr;
        // The result is read from the pointer: it stays null where the interface is missing, and
        // the legacy path is taken.
        factory->QueryInterface(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory2));
        if (factory2 != nullptr && !WantsExclusive() && (g_Device.screenFlags & kScreenFlagDiscardSwap) == 0) {
            CreateModernSwapChain(factory, factory2, window, output);
        } else {
            CreateLegacySwapChain(factory, window);
        }
        SafeRelease(factory2);
        SafeRelease(output);
    }
    // These references were needed just for the creation; the chain lives on without them.
    SafeRelease(factory);
    SafeRelease(adapter);
    SafeRelease(dxgiDevice);
    // Remembers the settings this chain was built for; GR_D3D_SwapChainNeedsRecreate compares them
    // with the wanted ones.
    g_Device.createdVSync = g_Sync;
    g_Device.createdFlags = g_Device.screenFlags;
}

// Fetches the chain's buffer, makes a view of it and leaves it bound and cleared. The record must
// hold no back buffer or view on entry, as both pointers are written over. A failed step returns
// early and leaves the later pointers null.
void BindBackBuffer()
{
    if (g_Device.swapChain == nullptr) return;
    CHECK_HR(g_Device.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&g_Device.backBuffer)),
             "g_SwapChain->GetBuffer");
    if (g_Device.backBuffer == nullptr) return;
    CHECK_HR(g_Device.device->CreateRenderTargetView(g_Device.backBuffer, nullptr, &g_Device.backBufferRTV),
             "GR_D3D_Device->CreateRenderTargetView");
    D3D11_TEXTURE2D_DESC desc = {};
    g_Device.backBuffer->GetDesc(&desc);
    D3D11_VIEWPORT viewport = {0, 0, static_cast<float>(desc.Width), static_cast<float>(desc.Height), 0, 1};
    g_Device.context->RSSetViewports(1, &viewport);
    // The viewport was set past the cache. Were the flag left on, a later request equal to the
    // recorded one, say 640 by 480, would be skipped while the context holds the full buffer.
    g_Applied.viewport = false;
    ReleaseConsole->Output("Setting viewport to %d by %d\n\n", static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    if (g_Device.backBufferRTV == nullptr) return;
    g_Device.context->OMSetRenderTargets(1, &g_Device.backBufferRTV, nullptr);
    const float black[4] = {0, 0, 0, 1};
    g_Device.context->ClearRenderTargetView(g_Device.backBufferRTV, black);
}

// Centres on the window's monitor, rounding with the added 1: a width of 1281 on a monitor from 0
// to 1920 gives (1920 - 1281 + 1) / 2 = 320. A larger rectangle sticks out on both sides: 2560 on
// the same monitor starts at -319.
RECT CentredRect(int32_t width, int32_t height)
{
    const RECT monitor = Display_GetMonitorRect();
    RECT r;
    r.left = monitor.left + (monitor.right - monitor.left - width + 1) / 2;
    r.top = monitor.top + (monitor.bottom - monitor.top - height + 1) / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

// The frame for the style is added to the size, while the given left and top become the outer
// corner. The position therefore stays as asked and the window grows to the right and down.
void PlaceWindow(const RECT& client, DWORD style)
{
    RECT adjusted = client;
    AdjustWindowRectEx(&adjusted, style, FALSE, 0);
    SetWindowPos(g_Device.windowHandle, HWND_NOTOPMOST, client.left, client.top, adjusted.right - adjusted.left,
                 adjusted.bottom - adjusted.top, 0);
}

// Full screen keeps a pending size as the requested one but creates the chain at the back-buffer
// size, which GraphicsResetM has set to the monitor's.
void ResetFullscreenWindow(bool alreadyExclusive)
{
    if (g_Device.pendingWidth >= 0 && !alreadyExclusive) {
        g_Device.requestedWidth = g_Device.pendingWidth;
        g_Device.requestedHeight = g_Device.pendingHeight;
    }
    // The place is kept when the reset changes no size; otherwise the window is laid over the
    // monitor, with no frame in the calculation.
    if (!g_Device.keepWindowPlace && g_Device.windowHandle != nullptr) {
        ReleaseConsole->Output("Resizing fullscreen window...");
        PlaceWindow(CentredRect(g_Device.backBufferWidth, g_Device.backBufferHeight), 0);
    }
    GR_D3D_CreateSwapChain(g_Device.windowHandle, g_Device.backBufferWidth, g_Device.backBufferHeight,
                           g_Device.screenFlags);
}

// Takes a pending size as the requested one, makes it the back-buffer size if it differs, then
// updates the chain and finally the window. Without a window handle it stops after the chain.
void ResetWindowedWindow(bool sameSize)
{
    if (g_Device.pendingWidth >= 0) {
        g_Device.requestedWidth = g_Device.pendingWidth;
        g_Device.requestedHeight = g_Device.pendingHeight;
    }
    if (!sameSize) {
        SetBackBufferSize(g_Device.requestedWidth, g_Device.requestedHeight);
        PublishBackBufferSize();
    }
    GR_D3D_CreateSwapChain(g_Device.windowHandle, g_Device.backBufferWidth, g_Device.backBufferHeight,
                           g_Device.screenFlags);
    if (g_Device.windowHandle == nullptr) return;
    // A style of 0 means none was recorded yet, so the frame is calculated for a normal overlapped
    // window.
    const DWORD style = Window().currentStyle != 0 ? Window().currentStyle : WS_OVERLAPPEDWINDOW;
    RECT client;
    if (g_Device.keepWindowPlace) {
        RECT window = {};
        GetWindowRect(g_Device.windowHandle, &window);
        // Keeps the window's present corner and takes the size from the window record, which was
        // published above if it changed.
        client = {window.left, window.top, window.left + Window().backBufferWidth, window.top + Window().backBufferHeight};
    } else {
        ReleaseConsole->Output("Resizing window...");
        client = CentredRect(g_Device.backBufferWidth, g_Device.backBufferHeight);
    }
    PlaceWindow(client, style);
}

}  // namespace

GraphicsDevice& GR_D3D_Device()
{
    return g_Device;
}

// Overwrites the record without releasing anything, so it is meant for a record that holds no live
// objects.
void GR_D3D_ResetDeviceRecordForTest()
{
    g_Device = GraphicsDevice();
    g_Applied = AppliedRects();
    Display_SetExtent(kStartDisplayWidth, kStartDisplayHeight);
}

void GR_D3D_UnbindRenderTargets()
{
    if (g_Device.context != nullptr) g_Device.context->OMSetRenderTargets(0, nullptr, nullptr);
}

// Brings up the device, chain and drawing state, then judges success by what the record holds. The
// first viewport and view area cover the whole back buffer, which may be larger than the requested
// size if full screen was chosen.
bool GR_D3D_Init(HWND window, int32_t width, int32_t height, uint32_t screenFlags)
{
    // Neither side may exceed the window's largest size from the shared block; each is limited by
    // itself.
    width = width >= Window().backBufferWidth ? Window().backBufferWidth : width;
    height = height >= Window().backBufferHeight ? Window().backBufferHeight : height;
    g_Device.renderWidth = width;
    g_Device.renderHeight = height;
    GR_D3D_InitDevice(window, width, height, screenFlags);
    // Told to the listener even when the device could not be made, because the check follows
    // afterwards.
    GR_D3D_InitDrawingState();
    // The result of GR_D3D_InitDevice covers the device alone; a chain or view that failed shows
    // up just here.
    if (g_Device.device == nullptr || g_Device.swapChain == nullptr || g_Device.backBufferRTV == nullptr) {
        ErrorConsole->Output("Graphics initialisation failed: no Direct3D 11 device or swap chain\n");
        return false;
    }
    GR_D3D_SetViewport(0, 0, g_Device.backBufferWidth, g_Device.backBufferHeight);
    GR_D3D_SetViewArea(0, 0, static_cast<float>(g_Device.backBufferWidth),
                       static_cast<float>(g_Device.backBufferHeight), 0);
    Display_PostInitHook();
    return true;
}

// The order matters: the fullscreen decision may replace the size and g_Sync selects the chain's
// flags, so both come before the chain. The feature level and the shared objects need the device.
// The probe and the reset follow once all of it exists.
bool GR_D3D_InitDevice(HWND window, int32_t width, int32_t height, uint32_t screenFlags)
{
    EnableMMCSS();
    g_Device.firstStart = SharedRunnerBlock_CreatedHere() ? 1 : 0;
    g_Device.screenFlags = screenFlags;
    g_Device.windowHandle = window;
    DecideFullscreen(&width, &height);
    g_Device.multisampleCount = 0;
    g_Sync = (screenFlags & kScreenFlagVSync) ? 1 : 0;
    if (!GR_D3D_CreateDevice()) return false;
    GR_D3D_CreateSwapChain(window, width, height, screenFlags);
    g_Device.maxTextureSize = MaxTextureSize(g_Device.featureLevel);
    GR_D3D_CreateDeviceObjects();
    g_Device.deviceReady = 1;
    g_Device.interpolate = (screenFlags & kScreenFlagInterpolate) ? 1 : 0;
    g_Device.keepAspect = (screenFlags & kScreenFlagKeepAspect) ? 1 : 0;
    ProbeMultisampling();
    // Goes through the same reset as a later change of size, which sets the window style and
    // place, makes the screen target and clears it.
    GraphicsResetM();
    AssertRecordConsistent();
    return true;
}

// Tries the hardware driver and then WARP, the software rasteriser, and takes the first that
// works. The record must hold no device before the call; after a failure it holds none either.
bool GR_D3D_CreateDevice()
{
    // Cleared first, since a recorded loss would silence the reports about this new attempt.
    g_Device.deviceLost = 0;
    const D3D_DRIVER_TYPE types[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP};
    HRESULT hr = E_FAIL;
    for (D3D_DRIVER_TYPE type : types) {
        hr = TryCreateDevice(type);
        if (SUCCEEDED(hr)) {
            ReleaseConsole->Output(type == D3D_DRIVER_TYPE_HARDWARE ? "DirectX11: Using hardware device\n"
                                                                    : "DirectX11: Using warp device\n");
            return true;
        }
    }
    // Reports the result of the last driver type tried, which is WARP.
    CHECK_HR(hr, "");
    SafeRelease(g_Device.context);
    SafeRelease(g_Device.device);
    return false;
}

// Ends in one of three ways: the request is refused and the present chain stays, the chain is
// resized in place, or it is destroyed and built anew. The window and flags are recorded even for
// a refused request, and a pending size then stays pending.
void GR_D3D_CreateSwapChain(HWND window, int32_t width, int32_t height, uint32_t screenFlags)
{
    g_Device.windowHandle = window;
    g_Device.screenFlags = screenFlags;
    if (window != nullptr && IsIconic(window)) {
        ReleaseConsole->Output("Not recreating swapchain as current window is minimised\n");
        return;
    }
    // A size of 0 by 0, as from a collapsed client area, can't be used for the buffers and leaves
    // the recorded sizes untouched.
    if (width < 1 || height < 1) {
        ReleaseConsole->Output("Not recreating swapchain as requested dimensions (%d) by (%d) are invalid\n", width,
                               height);
        return;
    }
    // Only accepted sizes are kept: a refused one would be the size of the next re-creation.
    SetBackBufferSize(width, height);
    g_Device.swapWidth = width;
    g_Device.swapHeight = height;
    // Without a device the accepted size is still kept, so a later call or re-creation can use it.
    if (g_Device.device == nullptr) return;
    if (g_Device.swapChain != nullptr) {
        if (!GR_D3D_SwapChainNeedsRecreate(screenFlags)) {
            // On false the device was lost and GR_D3D_RecreateDevice has already called this
            // function again. Binding a second time would overwrite the new back buffer's
            // pointers.
            if (!ResizeSwapChain()) return;
            BindBackBuffer();
            // The size has been applied, so nothing is pending any more; -1 marks that.
            g_Device.pendingWidth = g_Device.pendingHeight = -1;
            GR_D3D_ResetFrameStatistics();
            return;
        }
        DestroySwapChainForRecreate();
    }
    BuildSwapChain(window);
    BindBackBuffer();
    g_Device.pendingWidth = g_Device.pendingHeight = -1;
    GR_D3D_ResetFrameStatistics();
    AssertRecordConsistent();
}

// Compares what the chain was built for with what is wanted now, and the first difference decides.
// None of these can be dealt with by a plain resize. Needs an existing chain.
bool GR_D3D_SwapChainNeedsRecreate(uint32_t screenFlags)
{
    if (g_Sync != g_Device.createdVSync) {
        ReleaseConsole->Output("VSync setting changed (was: %d, want: %d) - need to recreate swap chain\n",
                               g_Device.createdVSync, g_Sync);
        return true;
    }
    if (screenFlags != g_Device.createdFlags) {
        ReleaseConsole->Output("Screen flags changed (was: 0x%08X, want: 0x%08X) - need to recreate swap chain\n",
                               g_Device.createdFlags, screenFlags);
        return true;
    }
    const bool wantExclusive = WantsExclusive();
    BOOL inFullscreen = FALSE;
    g_Device.swapChain->GetFullscreenState(&inFullscreen, nullptr);
    // The state is asked from DXGI and not read from the record, so a chain that the system has
    // dropped out of full screen counts as changed too.
    if ((inFullscreen != 0) != wantExclusive) {
        ReleaseConsole->Output("Fullscreen state changed (was: %d, want: %d) - need to recreate swap chain\n",
                               inFullscreen ? 1 : 0, wantExclusive ? 1 : 0);
        return true;
    }
    // Exclusive full screen and the discard effect need the legacy call; a change between the two
    // kinds can't be made on an existing chain.
    const bool needLegacy = wantExclusive || (screenFlags & kScreenFlagDiscardSwap) != 0;
    if (needLegacy != (g_Device.legacySwapChain != 0)) {
        ReleaseConsole->Output(
            "Swapchain API type changed (was legacy: %d, need legacy: %d) - need to recreate swap chain\n",
            g_Device.legacySwapChain, needLegacy ? 1 : 0);
        return true;
    }
    return GR_D3D_OutputChanged();
}

void GR_D3D_RecreateDevice()
{
    // The back buffer and its view go with their chain: kept, they would be overwritten (and leak,
    // holding the old chain's buffer) when the new chain binds its own.
    ReleaseBackBuffer();
    if (g_Device.swapChain != nullptr) {
        ForgetSwapChain();
    }
    GR_D3D_UnbindRenderTargets();
    if (g_Device.context != nullptr) g_Device.context->Flush();
    // Everything made with the old device must go before the device does. The listener is told as
    // part of this call and releases its objects in time.
    GR_D3D_ReleaseDeviceObjects();
    SafeRelease(g_Device.context);
    SafeRelease(g_Device.device);
    g_Device.deviceReady = 0;
    // If no device can be made, the record stays without one and deviceReady stays 0, so a later
    // call can try again.
    if (!GR_D3D_CreateDevice()) return;
    // Uses the last accepted size. With the window minimised the call is refused, and the device
    // runs without a chain until the next successful call.
    GR_D3D_CreateSwapChain(g_Device.windowHandle, g_Device.swapWidth, g_Device.swapHeight, g_Device.screenFlags);
    GR_D3D_CreateDeviceObjects();
    g_Device.deviceReady = 1;
    // A new context starts with an empty scissor rectangle, which would clip every draw.
    const int32_t* v = g_Device.viewport;
    // Restores the viewport last asked for, not the one cached as applied.
    // GR_D3D_CreateDeviceObjects has cleared the cache, so the call reaches the new context.
    GR_D3D_SetDeviceViewport(v[0], v[1], v[2], v[3]);
    AssertRecordConsistent();
}

// Works from the outside in: device objects, fullscreen state, back buffer, chain, then context
// and device. With a record that is already partly empty, the steps without an object are skipped.
void GR_D3D_ReleaseDevice()
{
    GR_D3D_ReleaseDeviceObjects();
    if (g_Device.swapChain != nullptr) {
        BOOL inFullscreen = FALSE;
        g_Device.swapChain->GetFullscreenState(&inFullscreen, nullptr);
        if (inFullscreen) g_Device.swapChain->SetFullscreenState(FALSE, nullptr);
    }
    ReleaseBackBuffer();
    ForgetSwapChain();
    if (g_Device.context != nullptr && g_Device.device != nullptr) {
        GR_D3D_UnbindRenderTargets();
        // Drops the references the context still holds through its bindings; the flush then
        // carries out the delayed destruction.
        g_Device.context->ClearState();
        g_Device.context->Flush();
    }
    SafeRelease(g_Device.context);
    SafeRelease(g_Device.device);
    g_Device.deviceReady = 0;
    AssertRecordConsistent();
}

// The listener hears of the end while the device still exists, and the device is released
// afterwards.
void GR_D3D_Shutdown()
{
    Display_Release();
    RenderState_Release();
}

void Display_Release()
{
    GR_D3D_ShutdownDrawingState();
}

void RenderState_Release()
{
    GR_D3D_ReleaseDevice();
}

// Brings the window, chain, screen target and render size in line with the window record and a
// pending size. On leaving full screen with a saved 1280 by 720 and a back buffer of 1920 by 1080,
// the saved size becomes the pending one, the sizes differ, the bordered style returns, and chain
// and window are set to 1280 by 720.
void GraphicsResetM()
{
    GR_D3D_Frame().vsyncTimingDisabled = 0;
    bool restoreStyle = Window().exclusiveFullscreenActive != 0;
    if (!Window().fullscreen && g_Device.savedWidth >= 0) {
        restoreStyle = true;
        // A size asked for meanwhile takes precedence over the saved one. The saved size is used
        // up in either case, so it is restored once.
        if (g_Device.pendingWidth < 0) {
            g_Device.pendingWidth = g_Device.savedWidth;
            g_Device.pendingHeight = g_Device.savedHeight;
        }
        g_Device.savedWidth = g_Device.savedHeight = -1;
    }
    // In exclusive full screen the monitor fixes the size, so a pending one is not applied and the
    // window is neither restyled nor moved.
    const bool alreadyExclusive = Window().fullscreen && Window().exclusiveFullscreenActive;
    const bool pending = g_Device.pendingWidth >= 0 && !alreadyExclusive;
    const int32_t targetWidth = pending ? g_Device.pendingWidth : g_Device.backBufferWidth;
    const int32_t targetHeight = pending ? g_Device.pendingHeight : g_Device.backBufferHeight;
    // Must be worked out before the back-buffer size is changed below; afterwards the pending size
    // would equal it and every reset would look unchanged.
    const bool sameSize = (targetWidth == g_Device.backBufferWidth && targetHeight == g_Device.backBufferHeight) ||
                          alreadyExclusive;
    if (sameSize) g_Device.keepWindowPlace = 1;
    HWND window = g_Device.windowHandle;
    if (!Window().fullscreen) {
        if (restoreStyle && window != nullptr) {
            SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(Window().borderedStyle | WS_VISIBLE));
        }
        if (g_Device.pendingWidth < 0 && !sameSize) {
            g_Device.requestedWidth = Window().backBufferWidth;
            g_Device.requestedHeight = Window().backBufferHeight;
        }
    } else if (!alreadyExclusive) {
        if (window != nullptr) {
            SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(Window().borderlessStyle | WS_VISIBLE));
        }
        // Entering full screen takes the monitor's size whatever is pending, and the display
        // extent follows it.
        const SIZE monitor = Display_GetMonitorSize();
        SetBackBufferSize(monitor.cx, monitor.cy);
        PublishBackBufferSize();
        Display_SetExtent(monitor.cx, monitor.cy);
        // A borderless window has to cover the monitor, so it is placed anew even when the size is
        // unchanged.
        if (Window().borderlessFullscreen) g_Device.keepWindowPlace = 0;
    }
    if (!Window().fullscreen && g_Device.pendingWidth >= 0) {
        SetBackBufferSize(g_Device.pendingWidth, g_Device.pendingHeight);
    }
    if (Window().fullscreen) {
        ResetFullscreenWindow(alreadyExclusive);
    } else {
        ResetWindowedWindow(sameSize);
        Window_KeepOnMonitor();
    }
    // The flag is valid for this reset alone; left on, it would hold the window in place at the
    // next one.
    g_Device.keepWindowPlace = 0;
    // The screen target and render size follow once the final back-buffer size is settled, and the
    // clear then fills the new target.
    GR_D3D_RecreateScreenTarget();
    GR_D3D_SetRenderSize(g_Device.backBufferWidth, g_Device.backBufferHeight);
    GR_D3D_Clear(0, 1.0f, 0, kClearAll);
    // A successful GR_D3D_CreateSwapChain has cleared this already. The line matters when the call
    // was refused, as for a minimised window: the size is then dropped, except in exclusive full
    // screen, where it stays pending.
    if (!alreadyExclusive) g_Device.pendingWidth = g_Device.pendingHeight = -1;
}

// Applies the render states again after the reset; the result is true in every case.
bool GR_D3D_ResetDisplay()
{
    GraphicsResetM();
    GR_D3D_Clear(0, 1.0f, 0, kClearAll);
    g_RenderStateManager.ApplyAllStates();
    return true;
}

// Resizes the window ahead of the swap chain and keeps its corner. The pending size is left set,
// so the next GraphicsResetM still brings the buffers to it. Does nothing in full screen or with
// no size pending.
void Window_ApplyRequestedSize()
{
    if (Window().fullscreen || Window().exclusiveFullscreenActive || g_Device.pendingWidth < 0) return;
    RECT window = {};
    if (g_Device.windowHandle == nullptr || !GetWindowRect(g_Device.windowHandle, &window)) return;
    const DWORD style = Window().currentStyle != 0 ? Window().currentStyle : WS_OVERLAPPEDWINDOW;
    PlaceWindow({window.left, window.top, window.left + g_Device.pendingWidth, window.top + g_Device.pendingHeight},
                style);
    GR_D3D_SetRenderSize(g_Device.pendingWidth, g_Device.pendingHeight);
}

void Display_PostInitHook()
{
    DebugView_Init();
}

void Display_BeforeModalHook() {}

// Each side is limited by itself: 1920 by 600 with a largest size of 1280 by 720 becomes 1280 by
// 600. An unchanged size returns early, leaving the viewport and view area as they are.
void GR_D3D_SetRenderSize(int32_t width, int32_t height)
{
    width = width > Window().backBufferWidth ? Window().backBufferWidth : width;
    height = height > Window().backBufferHeight ? Window().backBufferHeight : height;
    if (width == g_Device.renderWidth && height == g_Device.renderHeight) return;
    g_Device.renderWidth = width;
    g_Device.renderHeight = height;
    // The viewport needs a device, while the view area is set without one too.
    if (g_Device.device != nullptr) GR_D3D_SetViewport(0, 0, width, height);
    GR_D3D_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void GR_D3D_GetRenderSize(int32_t* width, int32_t* height)
{
    *width = g_Device.renderWidth;
    *height = g_Device.renderHeight;
}

// Records the viewport asked for, which GR_D3D_RecreateDevice puts back on a new context. Without
// a device nothing is recorded.
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (g_Device.device == nullptr) return;
    // Vertices queued so far belong to the old viewport and must be drawn before it changes.
    VertexBuilder_Flush();
    g_Device.viewport[0] = x;
    g_Device.viewport[1] = y;
    g_Device.viewport[2] = width;
    g_Device.viewport[3] = height;
    GR_D3D_SetDeviceViewport(x, y, width, height);
}

// Sets the context's viewport without touching the one recorded as asked for, so a temporary
// change doesn't affect what is restored after re-creation.
void GR_D3D_SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (g_Device.context == nullptr) return;
    const int32_t values[4] = {x, y, width, height};
    if (!g_Applied.viewport || std::memcmp(g_Device.deviceViewport, values, sizeof values) != 0) {
        D3D11_VIEWPORT viewport = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                   static_cast<float>(height), 0, 1};
        g_Device.context->RSSetViewports(1, &viewport);
        std::memcpy(g_Device.deviceViewport, values, sizeof values);
        g_Applied.viewport = true;
    }
    // Called even when the viewport was unchanged, because the scissor can have been set
    // separately in between; it has its own check for equal values.
    GR_D3D_SetScissor(x, y, width, height);
}

// Needed for a new context: the remembered values describe the old one, and equal requests would
// otherwise be skipped.
void GR_D3D_ForgetDeviceBindings()
{
    g_Applied = AppliedRects();
    GR_D3D_ForgetBoundViews();
}

void GR_D3D_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (g_Device.context == nullptr) return;
    const int32_t values[4] = {x, y, width, height};
    if (g_Applied.scissor && std::memcmp(g_Device.scissorRect, values, sizeof values) == 0) return;
    // Direct3D wants edges and not a size: 10, 20, 100, 50 becomes 10, 20, 110, 70.
    const D3D11_RECT rect = {x, y, x + width, y + height};
    g_Device.context->RSSetScissorRects(1, &rect);
    std::memcpy(g_Device.scissorRect, values, sizeof values);
    g_Applied.scissor = true;
}

// Keeps the five values in the record and passes them on to the matrix code, so the two agree.
void GR_D3D_SetViewArea(float x, float y, float width, float height, float angle)
{
    g_Device.viewArea[0] = x;
    g_Device.viewArea[1] = y;
    g_Device.viewArea[2] = width;
    g_Device.viewArea[3] = height;
    g_Device.viewArea[4] = angle;
    GR_Matrix_SetViewArea(x, y, width, height, angle);
}

// Just notes the wish. The chain changes at the next GR_D3D_CreateSwapChain, which finds that the
// setting differs from the one it was built with.
void Display_SetVSync(bool on)
{
    g_Sync = on ? 1 : 0;
}

void Display_SetAntialias(uint32_t samples)
{
    // Only the counts the probe can set (2, 4, 8, 16) are accepted: the mask holds counts, not flags.
    const bool known = samples == 2 || samples == 4 || samples == 8 || samples == 16;
    // An unsupported count turns antialiasing off and doesn't pick a lower one: with a mask of 6,
    // a request for 8 gives 0. The mask is filled during device initialisation, so earlier
    // requests give 0 too.
    g_Device.multisampleCount = (known && (g_Device.multisampleMask & samples) != 0) ? samples : 0;
}

int32_t Display_GetWidth()
{
    return g_ActualDisplayWidth;
}

int32_t Display_GetHeight()
{
    return g_ActualDisplayHeight;
}

void Display_SetExtent(int32_t width, int32_t height)
{
    g_ActualDisplayWidth = width;
    g_ActualDisplayHeight = height;
}

// Gives a screen position, not one relative to the window; it is 0 if the system can't tell.
int32_t Display_GetMouseX()
{
    POINT p = {};
    GetCursorPos(&p);
    return p.x;
}

int32_t Display_GetMouseY()
{
    POINT p = {};
    GetCursorPos(&p);
    return p.y;
}

void Display_SetMousePosition(int32_t x, int32_t y)
{
    // Without focus the pointer belongs to another program and is left alone.
    if (Window().focus) SetCursorPos(x, y);
}

int32_t GR_D3D_GetWindowMaxWidth()
{
    return Window().backBufferWidth;
}

int32_t GR_D3D_GetWindowMaxHeight()
{
    return Window().backBufferHeight;
}

bool GR_D3D_ShadersSupported()
{
    return true;
}

// Takes the monitor nearest to the window, so a window outside all displays still gets one. If the
// query fails, the primary screen's size at the origin is used.
RECT Display_GetMonitorRect()
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    HMONITOR monitor = MonitorFromWindow(g_Device.windowHandle, MONITOR_DEFAULTTONEAREST);
    if (!GetMonitorInfoW(monitor, &info)) {
        return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return info.rcMonitor;
}

SIZE Display_GetMonitorSize()
{
    const RECT r = Display_GetMonitorRect();
    return {r.right - r.left, r.bottom - r.top};
}
