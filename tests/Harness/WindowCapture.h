// WindowCapture: a window's client area as the screen shows it, read back for tests of programs running in a child.
#pragma once

#include <cstdint>
#include <vector>

struct HWND__;

// The pixels, 0x00RRGGBB, rows top-down.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

Capture CaptureClient(HWND__* window);
