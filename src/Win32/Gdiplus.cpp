// GDI+ start and shutdown through its flat interface.
#include "Win32/Gdiplus.h"

#include <windows.h>

#include <cstdint>

namespace {

// GdiplusStartupInput of GDI+ version 1 (the flat interface's layout).
struct GdiplusStartupInput {
    uint32_t version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};

}  // namespace

extern "C" {
int WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);
}

namespace {

ULONG_PTR g_GdiplusToken = 0;

}  // namespace

void Win32_GdiplusStartup()
{
    if (g_GdiplusToken == 0) {
        GdiplusStartupInput input;
        if (GdiplusStartup(&g_GdiplusToken, &input, nullptr) != 0) {
            g_GdiplusToken = 0;
        }
    }
}

void Win32_GdiplusShutdown()
{
    if (g_GdiplusToken != 0) {
        GdiplusShutdown(g_GdiplusToken);
        g_GdiplusToken = 0;
    }
}
