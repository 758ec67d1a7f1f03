// The live-wallpaper occlusion test with real top-level windows: covered, uncovered, partly covered, and off every monitor.
#include "Win32/WallpaperOcclusion.h"

#include <gtest/gtest.h>

namespace {

// Checks whether a window counts as hidden, using real popup windows stacked over a small
// wallpaper window. The fixture registers a window class, replaces the monitor list with one fixed
// rectangle and creates the wallpaper; each test then adds covers, raises them and asks again.
// Tests destroy their own covers, because the class can be unregistered only once its windows are
// gone.
constexpr wchar_t kClassName[] = L"TandrelOcclusionTest";

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(int x, int y, int width, int height)
{
    HWND window = CreateWindowExW(0, kClassName, L"", WS_POPUP, x, y, width, height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

void Raise(HWND window)
{
    // Topmost puts the cover above every ordinary window, the wallpaper included, without moving,
    // resizing or activating it.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

class WallpaperOcclusionTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
        const RECT monitor{0, 0, 1024, 768};
        Wallpaper_SetMonitorRects(&monitor, 1);
        m_wallpaper = MakeWindow(100, 100, 200, 200);
    }
    void TearDown() override
    {
        DestroyWindow(m_wallpaper);
        UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    }

    HWND m_wallpaper = nullptr;
};

TEST_F(WallpaperOcclusionTest, AWindowAboveThatCoversItHidesItUntilItIsHidden)
{
    EXPECT_FALSE(Wallpaper_IsOccluded(m_wallpaper));
    // The cover spans 50 to 450 on both axes and so contains the wallpaper's 100 to 300.
    HWND cover = MakeWindow(50, 50, 400, 400);
    Raise(cover);
    EXPECT_TRUE(Wallpaper_IsOccluded(m_wallpaper));
    ShowWindow(cover, SW_HIDE);
    EXPECT_FALSE(Wallpaper_IsOccluded(m_wallpaper));
    DestroyWindow(cover);
}

TEST_F(WallpaperOcclusionTest, APartlyCoveringOrTranslucentWindowLeavesItVisible)
{
    // Spans x from 50 to 200, which leaves the wallpaper's right half, 200 to 300, open.
    HWND half = MakeWindow(50, 50, 150, 400);
    Raise(half);
    EXPECT_FALSE(Wallpaper_IsOccluded(m_wallpaper));
    HWND glass = CreateWindowExW(WS_EX_LAYERED, kClassName, L"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // Alpha 128 of 255 keeps the wallpaper visible through a window that covers it entirely.
    SetLayeredWindowAttributes(glass, 0, 128, LWA_ALPHA);
    ShowWindow(glass, SW_SHOWNOACTIVATE);
    Raise(glass);
    EXPECT_FALSE(Wallpaper_IsOccluded(m_wallpaper));
    DestroyWindow(glass);
    DestroyWindow(half);
}

TEST_F(WallpaperOcclusionTest, AWindowOnNoMonitorCountsAsVisible)
{
    // Replaces the fixture's monitor with one the wallpaper does not touch, so even a full cover
    // must not count.
    const RECT elsewhere{2000, 2000, 2500, 2500};
    Wallpaper_SetMonitorRects(&elsewhere, 1);
    HWND cover = MakeWindow(50, 50, 400, 400);
    Raise(cover);
    EXPECT_FALSE(Wallpaper_IsOccluded(m_wallpaper));
    DestroyWindow(cover);
}

}  // namespace
