// The overlay tests' fixture: a real device on a hidden window with the overlay's library listening, a clock the test moves, and frames drawn through the renderer's scene.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

class OverlayTest : public testing::Test {
protected:
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 240;
    // The colour each frame is cleared to (read back as 0xAABBGGRR).
    static constexpr uint32_t kClearColour = 0x00204060;
    static constexpr uint32_t kClearPixel = 0xFF204060;

    void SetUp() override;
    void TearDown() override;

    // One frame: the scene opens (the overlay's frame begins, a library frame starts when none is
    // open), the screen is cleared, between runs, the clock moves on by frameMicroseconds, the scene
    // closes (the overlay draws when open).
    void Frame(const std::function<void()>& between = {}, int64_t frameMicroseconds = 16000);
    // The overlay open with only these windows shown.
    static void Show(uint32_t windows);

    std::vector<uint32_t> ScreenPixels();
    uint32_t ScreenPixel(int32_t x, int32_t y);

public:
    // The test clock's reading (Time_GetMicroseconds while the test runs).
    static int64_t s_now;

private:
    HWND m_window = nullptr;
    uint64_t m_savedFrameNumber = 0;
    int64_t m_savedDelta = 0;
};

// A DejaVu font file of the host, read whole (empty when missing).
std::vector<uint8_t> OverlayTest_ReadHostFont(const char* name);
