// The runner's main window handle and the quick quit that posts to it.
#include "Win32/MainWindow.h"

#include "Files/Sound/AudioSystem.h"

#include <atomic>

namespace {

// Set on the main thread; read by services that may run on any thread (a fatal report posts the
// quit message, a message box reads the caption).
std::atomic<HWND> g_MainWindow{nullptr};

}  // namespace

HWND Win32_GetMainWindow()
{
    return g_MainWindow.load(std::memory_order_acquire);
}

void Win32_SetMainWindow(HWND window)
{
    g_MainWindow.store(window, std::memory_order_release);
}

void Win32_QuitGame()
{
    Audio_Quit();
    // PostQuitMessage would only reach the calling thread's queue; a report may come from any thread,
    // so the message goes to the window, whose thread runs the message loop.
    if (HWND window = Win32_GetMainWindow()) {
        PostMessageW(window, WM_QUIT, 0, 0);
    }
}
