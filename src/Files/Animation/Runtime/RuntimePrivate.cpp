// RuntimePrivate: the runtime's memory hooks (plain C allocation until the program installs its own), colours and helpers.
#include "Files/Animation/Runtime/RuntimePrivate.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cstdlib>
#include <cstring>

namespace {

void* DefaultMalloc(size_t size, const char*, int) { return std::malloc(size); }

// A block is released through whichever free hook is installed at that moment, not the one paired
// with its allocation. Install matching hooks before the first allocation.
spMallocHook s_malloc = DefaultMalloc;
spFreeHook s_free = std::free;
spReallocHook s_realloc = std::realloc;

} // namespace

extern "C" {

// Passing null to any of the three setters restores the C library's function.
void _spSetDebugMalloc(spMallocHook hook) { s_malloc = hook != nullptr ? hook : DefaultMalloc; }
void _spSetFree(spFreeHook hook) { s_free = hook != nullptr ? hook : std::free; }
void _spSetRealloc(spReallocHook hook) { s_realloc = hook != nullptr ? hook : std::realloc; }

void* _spMalloc(size_t size, const char* file, int line) { return Sp_Alloc(size, file, line); }
void _spFree(void* ptr) { Sp_Free(ptr); }

void spColor_setFromFloats(spColor* self, float r, float g, float b, float a)
{
    self->r = r;
    self->g = g;
    self->b = b;
    self->a = a;
}

void spColor_setFromColor(spColor* self, const spColor* other) { *self = *other; }

void spColor_clamp(spColor* self)
{
    // Limits each channel to 0 to 1: 1.3 becomes 1 and -0.2 becomes 0.
    float* parts[] = {&self->r, &self->g, &self->b, &self->a};
    for (float* part : parts)
        *part = *part < 0 ? 0 : (*part > 1 ? 1 : *part);
}

} // extern "C"

void* Sp_Alloc(size_t size, const char* file, int line) { return s_malloc(size, file, line); }

void* Sp_Calloc(size_t count, size_t size, const char* file, int line)
{
    // The hooks do not clear, so zeroing is done here; an overflowing product gets nothing.
    if (size != 0 && count > static_cast<size_t>(-1) / size)
        return nullptr;
    void* block = s_malloc(count * size, file, line);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

// Unlike Sp_Calloc, this clears nothing, so the caller must fill any bytes gained by growing.
void* Sp_Realloc(void* ptr, size_t size) { return s_realloc(ptr, size); }

// Null is filtered here, so an installed hook need not handle it.
void Sp_Free(void* ptr)
{
    if (ptr != nullptr)
        s_free(ptr);
}

// Copies exactly length bytes and adds the terminator, so it can take a piece out of a longer
// text, as the atlas reader does with its lines. The caller frees the copy.
char* Sp_StrNDup(const char* text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    char* copy = static_cast<char*>(Sp_Alloc(length + 1, __FILE__, __LINE__));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* Sp_StrDup(const char* text) { return text != nullptr ? Sp_StrNDup(text, std::strlen(text)) : nullptr; }
