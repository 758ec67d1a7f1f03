// PlatformInfo: the answers to the small platform questions (OS type) and locale-free text comparison.
#pragma once

#include <cstddef>

// os_type's value on this platform (Windows).
constexpr int kPlatformOSTypeWindows = 0;
int Platform_GetOSType();

// Compares at most n characters ignoring ASCII letter case, whatever the C locale says; negative, 0
// or positive like strncmp (bytes compared as unsigned).
int Platform_StrNICmp(const char* a, const char* b, size_t n);
