// The swap chain on a real window: resizing, refused sizes, re-creation for vertical sync and screen flags, antialias counts.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"

#include <dxgi1_2.h>

namespace {

using SwapChainTest = DeviceTest;

// Without a back buffer the description stays all zero, so a size check fails instead of the test
// crashing.
D3D11_TEXTURE2D_DESC BackBufferDesc()
{
    D3D11_TEXTURE2D_DESC desc = {};
    if (GR_D3D_Device().backBuffer != nullptr) GR_D3D_Device().backBuffer->GetDesc(&desc);
    return desc;
}

// Needs an existing swap chain; the pointer is not checked.
DXGI_SWAP_CHAIN_DESC ChainDesc()
{
    DXGI_SWAP_CHAIN_DESC desc = {};
    GR_D3D_Device().swapChain->GetDesc(&desc);
    return desc;
}

TEST_F(SwapChainTest, ANewSizeResizesTheChainInPlace)
{
    GraphicsConsoleCapture console;
    IDXGISwapChain* before = GR_D3D_Device().swapChain;
    GR_D3D_CreateSwapChain(m_window, 32, 24, kScreenFlagVSync);
    EXPECT_TRUE(console.Contains("Resizing swap chain to 32 by 24...\n"));
    // The same pointer proves that the buffers were resized and the chain was not created anew.
    EXPECT_EQ(GR_D3D_Device().swapChain, before);
    EXPECT_EQ(BackBufferDesc().Width, 32u);
    EXPECT_EQ(BackBufferDesc().Height, 24u);
    EXPECT_EQ(GR_D3D_Device().swapWidth, 32);
}

TEST_F(SwapChainTest, RefusedSizesLeaveTheChainAndTheStoredSizesAlone)
{
    GraphicsConsoleCapture console;
    GR_D3D_CreateSwapChain(m_window, 0, 0, kScreenFlagVSync);
    EXPECT_TRUE(console.Contains("Not recreating swapchain as requested dimensions (0) by (0) are invalid\n"));
    ShowWindow(m_window, SW_SHOWMINNOACTIVE);
    // The refusal tested next depends on the window really being minimised, so this is asserted
    // first.
    ASSERT_TRUE(IsIconic(m_window));
    GR_D3D_CreateSwapChain(m_window, 50, 40, kScreenFlagVSync);
    EXPECT_TRUE(console.Contains("Not recreating swapchain as current window is minimised\n"));
    // Hides the window again, so that it does not stay minimised on the taskbar.
    ShowWindow(m_window, SW_HIDE);
    // Only accepted sizes are kept: the next re-creation uses the size that worked.
    EXPECT_EQ(GR_D3D_Device().swapWidth, kWidth);
    EXPECT_EQ(GR_D3D_Device().backBufferHeight, kHeight);
    EXPECT_EQ(BackBufferDesc().Width, static_cast<UINT>(kWidth));
}

TEST_F(SwapChainTest, VerticalSyncOffRecreatesTheChainWithTearing)
{
    GraphicsConsoleCapture console;
    // The flags checked below include tearing, so the test means something only where the system
    // supports it.
    ASSERT_TRUE(GR_D3D_Device().tearingSupported);
    Display_SetVSync(false);
    // The screen flags are unchanged; the vertical sync setting alone forces the new chain.
    GR_D3D_CreateSwapChain(m_window, kWidth, kHeight, kScreenFlagVSync);
    EXPECT_TRUE(console.Contains("VSync setting changed (was: 1, want: 0) - need to recreate swap chain\n"));
    EXPECT_TRUE(console.Contains("Adding DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING to swap chain flags\n"));
    // The DXGI flags add up as 0x800 (allow tearing) + 0x40 (frame latency waitable object) + 0x2
    // (allow mode switch).
    EXPECT_EQ(GR_D3D_Device().swapFlags, 0x842u);
    EXPECT_EQ(GR_D3D_Device().createdVSync, 0);
    // The same settings again only resize.
    console.Clear();
    GR_D3D_CreateSwapChain(m_window, kWidth, kHeight, kScreenFlagVSync);
    EXPECT_TRUE(console.Contains("Resizing swap chain"));
    EXPECT_EQ(GR_D3D_Device().swapFlags, 0x842u);
}

TEST_F(SwapChainTest, TheDiscardFlagTakesTheLegacyChainWithOneBufferAndNoTearing)
{
    GraphicsConsoleCapture console;
    InitWith(kScreenFlagVSync | kScreenFlagDiscardSwap);
    EXPECT_TRUE(console.Contains("not supported when using DXGI_SWAP_EFFECT_DISCARD"));
    EXPECT_TRUE(console.Contains("IDXGIFactory2 not available, falling back to legacy CreateSwapChain API\n"));
    EXPECT_EQ(GR_D3D_Device().legacySwapChain, 1);
    EXPECT_FALSE(GR_D3D_Device().tearingSupported);
    const DXGI_SWAP_CHAIN_DESC desc = ChainDesc();
    // One buffer is enough for the discard model; the flip model needs at least two and is also
    // the one that allows tearing.
    EXPECT_EQ(desc.BufferCount, 1u);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_EQ(GR_D3D_Device().swapFlags, static_cast<uint32_t>(DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH));
    // Back to the flip model when the flag goes.
    console.Clear();
    GR_D3D_CreateSwapChain(m_window, kWidth, kHeight, kScreenFlagVSync);
    // A resize cannot change a chain's swap effect, so dropping the discard flag has to build a
    // new chain.
    EXPECT_TRUE(console.Contains("Screen flags changed (was: 0x00040002, want: 0x00000002)"));
    EXPECT_EQ(GR_D3D_Device().legacySwapChain, 0);
    EXPECT_EQ(ChainDesc().SwapEffect, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL);
}

TEST_F(SwapChainTest, AntialiasTakesOnlySupportedCounts)
{
    const uint32_t mask = GR_D3D_Device().multisampleMask;
    // Each bit of the mask is itself a sample count, and 0x1E is 2 + 4 + 8 + 16.
    EXPECT_EQ(mask & ~0x1Eu, 0u);
    for (uint32_t samples : {0u, 1u, 2u, 3u, 4u, 6u, 8u, 16u, 32u, 0x14u}) {
        Display_SetAntialias(samples);
        // Testing the mask alone is not enough: 6 (2 + 4) and 0x14 (4 + 16) share bits with it
        // without being valid counts. An unsupported request ends at 0, not at the nearest count.
        const bool supported = (samples == 2 || samples == 4 || samples == 8 || samples == 16) && (mask & samples);
        EXPECT_EQ(GR_D3D_Device().multisampleCount, supported ? samples : 0u) << samples;
    }
}

TEST_F(SwapChainTest, ABorderlessFullscreenResetGivesEveryOwnerOfASizeTheMonitorSize)
{
    SharedRunnerBlock_Get()->fullscreen = 1;
    SharedRunnerBlock_Get()->borderlessFullscreen = 1;
    // The size is kept in several places, each with its own copy, so every one is compared with
    // this value; one left behind would make drawing and window disagree.
    const SIZE monitor = Display_GetMonitorSize();
    EXPECT_TRUE(GR_Draw_ResetDisplay());
    const GraphicsDevice& device = GR_D3D_Device();
    EXPECT_EQ(device.backBufferWidth, monitor.cx);
    EXPECT_EQ(device.backBufferHeight, monitor.cy);
    EXPECT_EQ(device.swapWidth, monitor.cx);
    EXPECT_EQ(SharedRunnerBlock_Get()->backBufferWidth, monitor.cx);
    EXPECT_EQ(SharedRunnerBlock_Get()->backBufferHeight, monitor.cy);
    EXPECT_EQ(Display_GetWidth(), monitor.cx);
    EXPECT_EQ(Display_GetHeight(), monitor.cy);
    // Asks the texture itself, since the stored numbers could be right while the buffer kept its
    // old size.
    EXPECT_EQ(BackBufferDesc().Width, static_cast<UINT>(monitor.cx));
}

TEST_F(SwapChainTest, ADisplayResetKeepsTheSizeAndDrawsAgain)
{
    EXPECT_TRUE(GR_Draw_ResetDisplay());
    EXPECT_EQ(GR_D3D_Device().swapWidth, kWidth);
    // This fixture opens no frame of its own, unlike the surface tests, so the test starts and
    // finishes one. Drawing and reading back shows that the targets were rebuilt.
    ASSERT_TRUE(GR_D3D_StartFrame());
    DrawRect(0, 0, 8, 8, 0xFF00FF00);
    EXPECT_EQ(ScreenPixel(4, 4), 0xFF00FF00u);
    GR_D3D_FinishFrame(true);
}

}  // namespace
