// The device on a hidden window: start-up, clears, a frame drawn through the batch and presented, rebuilds and reports.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// The back buffer as the present saw it (B8G8R8A8 words 0xAARRGGBB).
std::vector<uint32_t> g_Presented;
// Counts calls of the hook. The test that checks it sets it to 0 first, since it keeps its value
// from one test to the next.
int g_PresentCalls = 0;

// Takes the place of the swap chain's Present. The back buffer is read before the real call,
// because the pixels of this frame cannot be relied on there once a flip chain has presented. The
// real result is passed back, so the caller's error handling works as usual.
HRESULT CapturePresent(IDXGISwapChain* chain, UINT interval, UINT flags)
{
    ++g_PresentCalls;
    g_Presented = GraphicsTest_ReadTexture(GR_D3D_Device().backBuffer, 0, nullptr, nullptr);
    return chain->Present(interval, flags);
}

using DeviceFrameTest = DeviceTest;

// Checks the device that the fixture started, then shuts it down and starts it again with a size
// far too large.
TEST_F(DeviceFrameTest, StartUpGivesAnElevenDeviceWithAFlipChainAtTheWindowSize)
{
    const GraphicsDevice& d = GR_D3D_Device();
    EXPECT_GE(d.featureLevel, D3D_FEATURE_LEVEL_11_0);
    // The largest side of a 2D texture at feature level 11.
    EXPECT_EQ(d.maxTextureSize, 16384);
    EXPECT_EQ(d.legacySwapChain, 0);
    EXPECT_EQ(d.swapWidth, kWidth);
    EXPECT_EQ(d.swapHeight, kHeight);
    EXPECT_EQ(d.deviceReady, 1);
    ASSERT_NE(GR_D3D_GetScreenTarget(), nullptr);
    EXPECT_EQ(GR_D3D_GetScreenTarget()->width, static_cast<uint32_t>(kWidth));
    // Asking for more than the window record's largest size gives that size.
    GR_D3D_Shutdown();
    ASSERT_TRUE(GR_Draw_Init(m_window, 100000, 100000, kScreenFlagVSync));
    EXPECT_EQ(GR_D3D_Device().renderWidth, kWidth);
    EXPECT_EQ(GR_D3D_Device().renderHeight, kHeight);
}

TEST_F(DeviceFrameTest, InitWithoutAWindowAnswersFalse)
{
    // The fixture has already started a device on a window. Without this shutdown its swap chain
    // would still be there and the last check would say nothing about the failed start.
    GR_D3D_Shutdown();
    // No window: no swap chain, and start-up must not go on as if there were one.
    EXPECT_FALSE(GR_Draw_Init(nullptr, kWidth, kHeight, 0));
    EXPECT_EQ(GR_D3D_Device().swapChain, nullptr);
}

// Follows one frame from clear and batch through the screen target to the back buffer, where the
// hook picks it up.
TEST_F(DeviceFrameTest, AFrameDrawnThroughBatchShadersAndScreenTargetIsPresented)
{
    GR_D3D_SetPresentHook(&CapturePresent);
    g_PresentCalls = 0;
    ASSERT_TRUE(GR_D3D_StartFrame());
    // Drawing colours are 0xAABBGGRR and the back buffer is 0xAARRGGBB, so red and blue change
    // places: 0xFF203040 is read back as 0xFF403020.
    GR_Draw_Clear(0xFF203040);
    DrawRect(8, 8, 24, 16, 0xFF0000FF);  // red
    ASSERT_TRUE(GR_D3D_FinishFrame(true));
    ASSERT_EQ(g_PresentCalls, 1);
    ASSERT_EQ(g_Presented.size(), static_cast<size_t>(kWidth * kHeight));
    // Words are stored row by row, so pixel x, y is at y * kWidth + x. 10, 10 is inside the
    // rectangle from 8, 8 to 24, 16, and 40, 30 is outside it.
    EXPECT_EQ(g_Presented[10 * kWidth + 10], 0xFFFF0000u);  // inside the rectangle
    EXPECT_EQ(g_Presented[30 * kWidth + 40], 0xFF403020u);  // the clear colour, B8G8R8A8
    EXPECT_EQ(GR_D3D_Frame().presentCount, 1);
}

// A multisampled texture cannot be copied straight into a back buffer with one sample a pixel, so
// its samples have to be resolved first. Wrong or empty pixels in the presented frame would show
// that this step was left out.
TEST_F(DeviceFrameTest, AMultisampledScreenTargetIsResolvedBeforeItIsCopied)
{
    Display_SetAntialias(4);
    // The device may grant fewer samples than were asked for, and the test has no subject then.
    if (GR_D3D_Device().multisampleCount != 4) GTEST_SKIP() << "no 4x multisampling";
    // The existing target was made with the old sample count; the new count needs a new texture.
    GR_D3D_RecreateScreenTarget();
    ASSERT_NE(GR_D3D_GetScreenTarget()->device->multisampled, nullptr);
    EXPECT_EQ(GR_D3D_GetScreenTarget()->sampleCount, 4u);
    GR_D3D_SetPresentHook(&CapturePresent);
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_Draw_Clear(0xFF000000);
    DrawRect(0, 0, 16, 16, 0xFF00FF00);
    ASSERT_TRUE(GR_D3D_FinishFrame(true));
    ASSERT_EQ(g_Presented.size(), static_cast<size_t>(kWidth * kHeight));
    // 8, 8 is well inside the square and 30, 8 well outside. All samples of such a pixel agree, so
    // the resolved colour is exact.
    EXPECT_EQ(g_Presented[8 * kWidth + 8], 0xFF00FF00u);
    EXPECT_EQ(g_Presented[8 * kWidth + 30], 0xFF000000u);
}

// Direct3D's own target clear ignores the viewport, so a partial viewport needs different
// treatment from a full one.
TEST_F(DeviceFrameTest, FullViewportClearsTheWholeTargetAndAPartialOneOnlyItsViewport)
{
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_Draw_Clear(0xFF00FF00);
    EXPECT_EQ(ScreenPixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(ScreenPixel(kWidth - 1, kHeight - 1), 0xFF00FF00u);
    // This viewport covers 16 to 32 across and 8 to 24 down. 20, 10 lies inside; 2, 2 and 40, 30
    // lie outside on opposite sides and must keep the first colour.
    GR_D3D_SetViewport(16, 8, 16, 16);
    GR_Draw_Clear(0xFFFF0000);
    EXPECT_EQ(ScreenPixel(20, 10), 0xFFFF0000u);
    EXPECT_EQ(ScreenPixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(ScreenPixel(40, 30), 0xFF00FF00u);
    GR_D3D_FinishFrame(false);
}

TEST_F(DeviceFrameTest, DrawingWorksAfterADeviceRebuild)
{
    GR_D3D_RecreateDevice();
    ASSERT_NE(GR_D3D_Device().device, nullptr);
    ASSERT_NE(GR_D3D_Device().swapChain, nullptr);
    // A new device context starts with Direct3D's default states, so the recorded ones are sent to
    // it before anything is drawn.
    g_RenderStateManager.ApplyAllStates();
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_Draw_Clear(0xFF000000);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(ScreenPixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(ScreenPixel(12, 4), 0xFF000000u);
    GR_D3D_FinishFrame(true);
}

TEST_F(DeviceFrameTest, ADeviceRebuildLetsGoOfTheOldBackBufferAndItsView)
{
    ID3D11Texture2D* old = GR_D3D_Device().backBuffer;
    ASSERT_NE(old, nullptr);
    // The extra reference keeps the old texture alive through the rebuild. Its address cannot be
    // given to the new buffer then, and the count returned by the final Release tells whether
    // anyone else still holds it.
    old->AddRef();
    GR_D3D_RecreateDevice();
    ASSERT_NE(GR_D3D_Device().backBuffer, nullptr);
    EXPECT_NE(GR_D3D_Device().backBuffer, old);
    // Neither the record nor the old view holds it any more: this reference was the last.
    EXPECT_EQ(old->Release(), 0u);
}

// Feeds result codes straight to the check, so no call has to fail for real. Success prints
// nothing, a failure prints its code, call, line and unit, and a removed device sets deviceLost,
// which silences later failures until a rebuild.
TEST_F(DeviceFrameTest, FailureReportsNameCallLineAndUnitAndFallSilentAfterADeviceLoss)
{
    GraphicsConsoleCapture console;
    GR_D3D_CheckHResult(S_OK, "never", kUnitDisplay, 1);
    EXPECT_EQ(console.Text(), "");
    GR_D3D_CheckHResult(E_INVALIDARG, "GR_D3D_Device->CreateBuffer", kUnitDisplay, 77);
    EXPECT_TRUE(console.Contains("Win32 function failed: HRESULT: 0x80070057"));
    EXPECT_TRUE(console.Contains("\n\nCall: GR_D3D_Device->CreateBuffer at line 77 in file Graphics_DisplayM"));
    console.Clear();
    GR_D3D_CheckHResult(DXGI_ERROR_DEVICE_REMOVED, "g_SwapChain->Present", kUnitTextures, 5);
    EXPECT_TRUE(console.Contains("in file TexturesM"));
    // The text is compared up to 0x and no further: the device was not really removed, so the
    // reason it reports is left open.
    EXPECT_TRUE(console.Contains("\nDevice lost - reason: 0x"));
    EXPECT_EQ(GR_D3D_Device().deviceLost, 1);
    console.Clear();
    GR_D3D_CheckHResult(E_FAIL, "after the loss", kUnitDisplay, 9);
    EXPECT_EQ(console.Text(), "");
    // A new device clears the loss.
    GR_D3D_RecreateDevice();
    GR_D3D_CheckHResult(E_FAIL, "after the rebuild", kUnitDisplay, 9);
    EXPECT_TRUE(console.Contains("after the rebuild"));
}

// Both ends of a frame have to cope with a device that has been shut down, and answer false.
TEST_F(DeviceFrameTest, WithoutADeviceFramesAnswerFalse)
{
    GR_D3D_Shutdown();
    EXPECT_FALSE(GR_D3D_StartFrame());
    EXPECT_FALSE(GR_D3D_FinishFrame(true));
}

}  // namespace
