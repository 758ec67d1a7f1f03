// The top-most message box, captioned with the main window's title.
#include "Win32/MessageBox.h"

#include "Files/Code/Script.h"
#include "Files/Support/WideText.h"
#include "Win32/MainWindow.h"

#include <windows.h>

#include <string>

namespace {

// Longest caption read from the window, in characters; titles are short, a longer one is cut.
constexpr int kCaptionCharacters = 512;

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

bool Win32_MessageBox(const char* text)
{
    if (Error_IsHeadless() || !Error_AreDialogsEnabled()) {
        return false;
    }
    const std::wstring wideText = WideText_FromUTF8(text != nullptr ? text : "");
    const std::wstring caption = CurrentCaption();
    MessageBoxW(nullptr, wideText.c_str(), caption.c_str(), MB_OK | MB_TOPMOST);
    return true;
}
