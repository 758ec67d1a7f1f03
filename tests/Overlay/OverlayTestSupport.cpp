// The overlay tests' fixture: the window and device, the library installed from a clean start, the test clock and the frames.
#include "Overlay/OverlayTestSupport.h"

#include "Files/Base/LoadSave.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/DebugOverlayLog.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics/GraphicsTestReset.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Time.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Platform/MemoryManager.h"

#include <string>

// The fixture's clock in microseconds, static because the hook's plain functions have no fixture
// object to reach. SetUp starts it at one second and installs the hook. After that it moves by the
// length given to each Frame and by any wait that goes through the hook.
int64_t OverlayTest::s_now = 0;

namespace {

const wchar_t kWindowClass[] = L"TandrelOverlayTest";

// The class stays registered for the whole process, and Windows refuses a second registration of
// the same name, so only the first test does it.
void RegisterClassOnce()
{
    static bool done = false;
    if (done) return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    done = true;
}

// A wait moves the clock by the time asked for and returns at once, so timed code sees its wait
// pass without the test slowing down.
const TimeTestHook kClock{[] { return OverlayTest::s_now; }, [](int64_t microseconds, bool) { OverlayTest::s_now += microseconds; }};

}  // namespace

// State left by an earlier test goes first, then come the clock, the library, and last the window
// and device. If an assertion fails here, the test's body is skipped but TearDown still runs, so
// it has to cope with a missing window.
void OverlayTest::SetUp()
{
    DebugOverlay_ResetLibraryForTests();
    DebugView_ResetFrameForTest();
    DebugView_ClearLog();
    DebugViews_ResetForTest();
    g_DebugOverlayState = DebugOverlayState{};
    g_DebugOverlayState.flags = 0;
    s_now = 1000000;
    Time_SetTestHook(&kClock);
    RunClock& clock = Run_GetClock();
    m_savedFrameNumber = clock.frameNumber;
    m_savedDelta = clock.deltaTime;
    clock.frameNumber = 0;
    clock.deltaTime = 16000;
    EmbeddedTextures_Init(kEmbeddedTextureTable);
    DebugOverlay_InstallLibrary();

    Graphics_ResetForTests();
    SharedRunnerBlock_Get()->backBufferWidth = kWidth;
    SharedRunnerBlock_Get()->backBufferHeight = kHeight;
    RegisterClassOnce();
    RECT r = {0, 0, kWidth, kHeight};
    // Grows the rectangle by the frame and title bar, so that the client area, not the whole
    // window, is kWidth by kHeight.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    m_window = CreateWindowW(kWindowClass, L"overlay test", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left, r.bottom - r.top,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_window, nullptr);
    GR_D3D_Frame().showWindowPending = 0;
    ASSERT_TRUE(GR_Draw_Init(m_window, kWidth, kHeight, kScreenFlagVSync));
}

void OverlayTest::TearDown()
{
    // The library goes while the device still exists, and the device before its window.
    DebugOverlay_ResetLibraryForTests();
    GR_D3D_Shutdown();
    if (m_window != nullptr) DestroyWindow(m_window);
    Graphics_ResetForTests();
    DebugView_ResetFrameForTest();
    DebugView_ClearLog();
    DebugViews_ResetForTest();
    g_DebugOverlayState = DebugOverlayState{};
    RunClock& clock = Run_GetClock();
    clock.frameNumber = m_savedFrameNumber;
    clock.deltaTime = m_savedDelta;
    Time_SetTestHook(nullptr);
}

void OverlayTest::Frame(const std::function<void()>& between, int64_t frameMicroseconds)
{
    ++Run_GetClock().frameNumber;
    GR_D3D_BeginScene();
    // The colour's top byte is masked off because alpha is passed separately, as fully opaque.
    GR_Draw_ClearAlpha(kClearColour & 0xFFFFFF, 1.0);
    if (between) between();
    // The time passes before the scene ends, so it counts towards this frame: 20000 here reads as
    // 50 frames per second.
    s_now += frameMicroseconds;
    GR_D3D_EndScene();
}

void OverlayTest::Show(uint32_t windows)
{
    // Replaces the flags, so windows shown earlier and not named again are closed.
    g_DebugOverlayState.flags = DEBUG_OVERLAY_OPEN | windows;
}

std::vector<uint32_t> OverlayTest::ScreenPixels()
{
    // Vertices still waiting in the batch are drawn first, or the pixels read back would lack
    // them.
    VertexBuilder_Flush();
    D3DTexture* screen = GR_D3D_GetScreenTarget();
    if (screen == nullptr || screen->device == nullptr) return {};
    return GraphicsTest_ReadTexture(screen->device->texture, 0, nullptr, nullptr);
}

uint32_t OverlayTest::ScreenPixel(int32_t x, int32_t y)
{
    const std::vector<uint32_t> pixels = ScreenPixels();
    // Rows follow one another without gaps, so a pixel is at y * kWidth + x. A picture of another
    // size, or an empty one, gives a marker value and is never indexed.
    return pixels.size() == static_cast<size_t>(kWidth) * kHeight ? pixels[static_cast<size_t>(y) * kWidth + x] : 0xDEADBEEF;
}

// Reads the font through drive Z:, where Wine shows the host's files. If the file can't be read
// the result is empty, so the caller must check for that.
std::vector<uint8_t> OverlayTest_ReadHostFont(const char* name)
{
    const std::string path = std::string("Z:\\usr\\share\\fonts\\truetype\\dejavu\\") + name;
    uint32_t size = 0;
    void* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
    std::vector<uint8_t> font;
    if (bytes != nullptr) {
        font.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        // The bytes have been copied, and the buffer goes back to the memory manager, not to
        // delete or free.
        MemoryManager::Free(bytes);
    }
    return font;
}
