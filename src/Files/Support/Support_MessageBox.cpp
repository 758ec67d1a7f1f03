// The top-most message box, or the error console when no one may be asked.
#include "Files/Support/Support_MessageBox.h"

#include "Files/Code/Error/ErrorState.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"
#include "Win32/MainWindow.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace {

// Longest caption read from the window, in characters; titles are short, a longer one is cut.
constexpr int kCaptionCharacters = 512;

// Set once by the program or a test main, read by whichever thread reports.
std::atomic<bool> g_Enabled{true};

std::wstring CurrentCaption()
{
    HWND window = Win32_GetMainWindow();
    if (window == nullptr) {
        return std::wstring();
    }
    wchar_t caption[kCaptionCharacters] = {};
    // Reads the title without sending a message, so a report on another thread never waits for the
    // main thread.
    InternalGetWindowText(window, caption, kCaptionCharacters);
    return caption;
}

}  // namespace

void Support_MessageBox(const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    if (!Support_AreMessageBoxesEnabled() || Error_IsHeadless() || !Error_AreDialogsEnabled()) {
        ErrorConsole->Output("%s\n", text);
        return;
    }
    const std::wstring wideText = WideText_FromUTF8(text);
    const std::wstring caption = CurrentCaption();
    MessageBoxW(nullptr, wideText.c_str(), caption.c_str(), MB_OK | MB_TOPMOST);
}

void Support_SetMessageBoxesEnabled(bool enabled)
{
    g_Enabled.store(enabled, std::memory_order_relaxed);
}

bool Support_AreMessageBoxesEnabled()
{
    return g_Enabled.load(std::memory_order_relaxed);
}
