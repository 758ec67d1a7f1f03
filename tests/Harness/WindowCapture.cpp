// WindowCapture: the client area copied from the screen into a top-down 32-bit bitmap.
#include "Harness/WindowCapture.h"

#include <windows.h>

// Copies the screen over the window's client area into a DIB section and reads its memory back, so
// whatever covers the window is captured too. If the DIB section can't be made, pixels stays empty
// beside a set size.
Capture CaptureClient(HWND window)
{
    Capture capture;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    capture.width = client.right;
    capture.height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.width;
    info.bmiHeader.biHeight = -capture.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, capture.width, capture.height, screen, origin.x, origin.y, SRCCOPY);
        // A bitmap can't be deleted while it is selected, so the old one goes back first.
        SelectObject(memory, old);
        const auto* words = static_cast<const uint32_t*>(bits);
        // At 32 bits a row has no padding, so the pixels are contiguous.
        capture.pixels.assign(words, words + static_cast<size_t>(capture.width) * capture.height);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}
