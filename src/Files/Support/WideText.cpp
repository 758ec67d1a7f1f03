// UTF-8 and UTF-16 conversions through the system's code-page functions.
#include "Files/Support/WideText.h"

#include <windows.h>

// Converts in two passes, one that measures and one that fills a string of that size. The length
// -1 makes the system count the terminator too, so "abc" measures 4 and is cut back to 3.
std::wstring WideText_FromUTF8(const char* text)
{
    if (text == nullptr || *text == 0) {
        return std::wstring();
    }
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 1) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
    wide.resize(static_cast<size_t>(units - 1));  // drop the converted terminator
    return wide;
}

std::string WideText_ToUTF8(const wchar_t* text)
{
    if (text == nullptr || *text == 0) {
        return std::string();
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed measurement and 1 a lone terminator; both end as an empty text.
    if (bytes <= 1) {
        return std::string();
    }
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(bytes - 1));
    return narrow;
}
