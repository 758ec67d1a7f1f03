// The text routines of compiled code.
#include "Files/Code/Value/RuntimeStrings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"

// Gives compiled code stateless helpers for empty text, bounded length, formatting and block
// release.
const char* String_Empty()
{
    return "";
}

size_t String_LengthBounded(const char* text, size_t n)
{
    if (text == nullptr) {
        return 0;
    }
    const void* zero = std::memchr(text, '\0', n);
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : n;
}

int String_Format(char* buffer, size_t size, const char* format, ...)
{
    if (format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    // A result of size or more means the text was cut: "hello" into 4 bytes stores "hel" and
    // returns 5.
    const int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

void Mem_Free(void* block)
{
    MEMORY_FREE(block);
}
