// The real program started with "-debug": the debug overlay's menu bar and FPS window are drawn over the running game.
#include "Harness/DemoGame.h"
#include "Harness/WindowCapture.h"
#include "Win32/RunnerChild.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kMainLoop[] = "Entering main loop.";
// How often the window is read while the overlay is awaited, and for how long at most (a loaded
// machine presents its first frames late).
constexpr DWORD kCapturePollMs = 100;
constexpr DWORD kCaptureWaitMs = 30000;
constexpr unsigned kRunTimeoutMs = 60000;
// The dark style's menu bar and title bars (inactive and active), 0x00RRGGBB, and how far a read
// pixel may stray from them through the screen's conversions.
constexpr uint32_t kMenuBar = 0x242424;
constexpr uint32_t kTitleBars[] = {0x0A0A0A, 0x294A7A};
constexpr int kTolerance = 3;
constexpr int kBorder = 1;
// The FPS window's title bar spans 0.8 of the game's width: a row holding this share of it is one.
constexpr int kTitleShareDivisor = 2;

bool Near(uint32_t pixel, uint32_t colour)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int read = static_cast<int>((pixel >> shift) & 0xFF);
        const int wanted = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(read - wanted) > kTolerance) {
            return false;
        }
    }
    return true;
}

int CountInRow(const Capture& c, int y, uint32_t colour)
{
    int count = 0;
    for (int x = 0; x < c.width; ++x) {
        count += Near(c.pixels[static_cast<size_t>(y) * c.width + x], colour) ? 1 : 0;
    }
    return count;
}

// The menu bar fills the rows under its one-pixel border but for the border's ends.
bool MenuBarShown(const Capture& c)
{
    return c.height > 0 && CountInRow(c, 2, kMenuBar) >= c.width - 2 * kBorder;
}

// The first row under the menu bar that is mostly a title bar; -1 when none.
int TitleBarRow(const Capture& c)
{
    for (int y = 3; y < c.height; ++y) {
        for (uint32_t colour : kTitleBars) {
            if (CountInRow(c, y, colour) >= c.width / kTitleShareDivisor) {
                return y;
            }
        }
    }
    return -1;
}

TEST(OverlayStartup, TheDebugSwitchDrawsTheMenuBarAndTheFpsWindowOverTheGame)
{
    const std::vector<uint8_t> image = DemoGame_Build();
    RunnerChild child;
    // "-debug" counts only while no game file is known: the game is not "data.win" beside the
    // program, and is named after the switch.
    ASSERT_TRUE(child.WriteGame(std::string(image.begin(), image.end()), "demo.win"));
    Capture shown;
    const auto awaitOverlay = [&](HWND__* window) {
        for (DWORD waited = 0; waited < kCaptureWaitMs; waited += kCapturePollMs) {
            shown = CaptureClient(window);
            if (MenuBarShown(shown) && TitleBarRow(shown) >= 0) {
                break;
            }
            Sleep(kCapturePollMs);
        }
    };
    const RunnerChildResult result = child.Run("-debug -game demo.win", true, kMainLoop, kRunTimeoutMs, awaitOverlay);
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    ASSERT_FALSE(shown.pixels.empty());
    ASSERT_TRUE(MenuBarShown(shown)) << "the menu bar spans the top of the window; its middle reads 0x" << std::hex
                                     << shown.pixels[static_cast<size_t>(2 * shown.width + shown.width / 2)] << "\n"
                                     << result.output;
    const int title = TitleBarRow(shown);
    EXPECT_GT(title, 3) << "the FPS window's title bar lies below the menu bar";
    // The game still shows beneath: the bottom row is neither the menu bar nor a title bar.
    const int bottom = shown.height - 1;
    EXPECT_EQ(CountInRow(shown, bottom, kMenuBar), 0);
    for (uint32_t colour : kTitleBars) {
        EXPECT_LT(CountInRow(shown, bottom, colour), shown.width / kTitleShareDivisor);
    }
}

}  // namespace
