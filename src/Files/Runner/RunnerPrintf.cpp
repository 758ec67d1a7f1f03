// Plain printing to standard output.
#include "Files/Runner/RunnerPrintf.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace {

// Characters of one wide line; a crash report line (a path, a module name) fits.
constexpr size_t WIDE_LINE_MAX = 2048;

}  // namespace

void Runner_Printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void Win32_WPrintf(const wchar_t* format, ...)
{
    // Formatted wide, printed as UTF-8, so wide and narrow reports share one byte stream. No heap:
    // this runs inside crash reports.
    wchar_t wide[WIDE_LINE_MAX];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vswprintf(wide, WIDE_LINE_MAX, format, arguments);
    va_end(arguments);
    if (length < 0) {
        wide[WIDE_LINE_MAX - 1] = L'\0';
    }
    char narrow[WIDE_LINE_MAX * 3];
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr) > 0) {
        Runner_Printf("%s", narrow);
    }
}
