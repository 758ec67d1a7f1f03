// OSInfo: the machine's answers to the OS built-ins: version, language, region, network connection and screen DPI.
#include "Files/Platform/OSInfo.h"

#include <windows.h>
#include <wininet.h>

#include "Files/Support/WideText.h"

#include <cstdio>

namespace {

// The DPI Windows assumes when nothing can be asked.
constexpr int kDefaultDpi = 96;
// Units of the locale names read (an ISO name and its terminator fit easily).
constexpr int kLocaleUnits = 10;
// Bytes of each kept locale text.
constexpr size_t kLocaleTextBytes = 16;
// The major version sits above the 16 bits of the minor one.
constexpr float kVersionMajorScale = 65536.0f;

// The one version query every answer comes from: ntdll's, which answers what the system reports to
// programs whatever this program's manifest says (under Wine the prefix's version, or the one set for
// this program). kernel32's file version is not asked: under Wine it stays 10.0 whatever the prefix
// reports.
double QueriedVersion()
{
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    void* address = ntdll != nullptr ? reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    auto query = reinterpret_cast<RtlGetVersionFunction>(address);
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (query == nullptr || query(&info) != 0) return -1.0;
    return static_cast<float>(info.dwMajorVersion) * kVersionMajorScale + static_cast<float>(info.dwMinorVersion);
}

// Reads one locale name into text (kLocaleTextBytes); text keeps what it held when the read fails.
void ReadLocaleName(LCTYPE type, char* text)
{
    wchar_t units[kLocaleUnits] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, units, kLocaleUnits) <= 0) return;
    std::snprintf(text, kLocaleTextBytes, "%s", WideText_ToUTF8(units).c_str());
}

int ScreenDpi(int index)
{
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return kDefaultDpi;
    const int dpi = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return dpi;
}

}  // namespace

double Platform_GetOSVersion()
{
    return QueriedVersion();
}

bool Platform_IsOSVersionAtLeast(uint32_t major, uint32_t minor)
{
    return QueriedVersion() >= static_cast<float>(major) * kVersionMajorScale + static_cast<float>(minor);
}

const char* Platform_GetLanguage()
{
    static char language[kLocaleTextBytes] = {};
    ReadLocaleName(LOCALE_SISO639LANGNAME, language);
    return language;
}

const char* Platform_GetRegion()
{
    static char region[kLocaleTextBytes] = {};
    ReadLocaleName(LOCALE_SISO3166CTRYNAME, region);
    return region;
}

bool Platform_IsNetworkConnected()
{
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
}

int Display_GetDPIX()
{
    return ScreenDpi(LOGPIXELSX);
}

int Display_GetDPIY()
{
    return ScreenDpi(LOGPIXELSY);
}
