// The HTTP client's error texts, formatted from WinINet's message table (then the system's).
#include "Files/Networking/HttpErrors.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Networking/HTTP_REQ_CONTEXT_WIN32.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"

namespace {

// The error text of a code: WinINet's own messages first, the system's for the codes it shares.
std::string ErrorText(uint32_t error, const char* operation)
{
    wchar_t* message = nullptr;
    // Inserts are ignored: a message that expects arguments must not read ones never given.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageW(flags, GetModuleHandleW(L"wininet.dll"), error,
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&message),
                                        0, nullptr);
    char text[kHttpErrorTextBytes];
    if (length == 0 || message == nullptr) {
        std::snprintf(text, sizeof text, "Error %lu while formatting message for %u in %s\n", GetLastError(), error,
                      operation);
        return text;
    }
    std::string words = WideText_ToUTF8(message);
    LocalFree(message);
    // System messages end in a line break of their own; the text ends in exactly one.
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ')) {
        words.pop_back();
    }
    std::snprintf(text, sizeof text, "%s: %s\n", operation, words.c_str());
    return text;
}

}  // namespace

void HttpReq_SetErrorText(uint32_t error, const char* operation, HTTP_REQ_CONTEXT_WIN32* request)
{
    HttpReq_SetErrorMessage(ErrorText(error, operation).c_str(), request);
}

void HttpReq_SetErrorMessage(const char* text, HTTP_REQ_CONTEXT_WIN32* request)
{
    if (request->errorText == nullptr) {
        request->errorText = static_cast<char*>(std::malloc(kHttpErrorTextBytes));
        if (request->errorText == nullptr) {
            return;
        }
    }
    std::snprintf(request->errorText, kHttpErrorTextBytes, "%s", text);
}

void HttpReq_PrintError(uint32_t error, const char* operation)
{
    ErrorConsole->Output("%s", ErrorText(error, operation).c_str());
}
