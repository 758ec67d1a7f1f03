// PlatformInfo: OS type and ASCII case-insensitive comparison.
#include "Files/Platform/PlatformInfo.h"

namespace {

// Reports a fixed OS type and compares text bytewise after folding only A to Z, so bytes above
// 0x7F must match exactly.
unsigned char FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int Platform_GetOSType()
{
    return kPlatformOSTypeWindows;
}

int Platform_StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
        // A shared terminator ends the comparison with 0; "HTTP" against "http:" with n = 5 gives
        // 0 - 58 = -58.
        if (ca != cb || ca == '\0') {
            return static_cast<int>(ca) - static_cast<int>(cb);
        }
    }
    return 0;
}
