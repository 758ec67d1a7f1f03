// The system clipboard as UTF-8 text.
#include "Files/IO/Win32/Clipboard.h"

#include "Files/Support/WideText.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

// Opening fails while another program holds the clipboard; a few short retries ride that out.
constexpr int OPEN_ATTEMPTS = 5;
constexpr DWORD OPEN_RETRY_MILLISECONDS = 10;

bool Open()
{
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (OpenClipboard(nullptr)) {
            return true;
        }
        Sleep(OPEN_RETRY_MILLISECONDS);
    }
    return false;
}

}  // namespace

bool Clipboard_SetText(const char* text)
{
    if (text == nullptr || *text == '\0') {
        // The empty text only empties the clipboard.
        if (!Open()) {
            return false;
        }
        EmptyClipboard();
        CloseClipboard();
        return true;
    }
    const std::wstring wide = WideText_FromUTF8(text != nullptr ? text : "");
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) {
        return false;
    }
    void* data = GlobalLock(block);
    std::memcpy(data, wide.c_str(), bytes);
    GlobalUnlock(block);
    if (!Open()) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    bool taken = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    if (!taken) {
        GlobalFree(block);
    }
    return taken;
}

bool Clipboard_GetText(std::string& text)
{
    text.clear();
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !Open()) {
        return false;
    }
    bool found = false;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* data = static_cast<const wchar_t*>(GlobalLock(block))) {
            // The block comes from another program: read no further than its size, terminator or not.
            const size_t units = GlobalSize(block) / sizeof(wchar_t);
            text = WideText_ToUTF8(std::wstring(data, wcsnlen(data, units)).c_str());
            GlobalUnlock(block);
            found = true;
        }
    }
    CloseClipboard();
    return found;
}

bool Clipboard_HasText()
{
    return IsClipboardFormatAvailable(CF_TEXT) != FALSE;
}
