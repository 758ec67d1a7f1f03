// The small text routines natively compiled code calls: the empty text, bounded length, formatting and freeing.
#pragma once

#include <cstddef>

// The constant empty text.
const char* String_Empty();

// The index of the first zero byte within the first n bytes of text, else n (0 for null).
size_t String_LengthBounded(const char* text, size_t n);

// printf formatting into buffer (cut to size, always terminated when size > 0); the length the
// whole text needs, or -1 on failure.
int String_Format(char* buffer, size_t size, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));

// Frees a block of the memory manager (null is ignored).
void Mem_Free(void* block);
