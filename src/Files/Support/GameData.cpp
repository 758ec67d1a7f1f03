// The loaded game data image's bounds.
#include "Files/Support/GameData.h"

#include <cstring>

namespace {

// Records where the loaded image and its string offsets lie, and checks bounds before handing out
// pointers into them. The pointers are borrowed: nothing here copies or frees the memory, so it
// must stay alive while recorded. The image and the offsets are set by separate calls, and reading
// a string needs both.
const uint8_t* s_image = nullptr;
uint32_t s_size = 0;
const uint32_t* s_stringOffsets = nullptr;
uint32_t s_stringCount = 0;
uint32_t s_stringsGeneration = 0;

}  // namespace

void GameData_SetImage(const uint8_t* image, uint32_t size)
{
    s_image = image;
    s_size = image != nullptr ? size : 0;
}

const uint8_t* GameData_GetImage()
{
    return s_image;
}

uint32_t GameData_GetSize()
{
    return s_size;
}

bool GameData_Contains(const void* pointer)
{
    if (s_image == nullptr || pointer == nullptr) {
        return false;
    }
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(s_image);
    // The first test keeps the subtraction from wrapping. With 16 bytes at address 1000, 1015 is
    // inside and 1016 is not.
    return address >= start && address - start < s_size;
}

bool GameData_ContainsRange(const void* pointer, uint64_t length)
{
    if (s_image == nullptr || pointer == nullptr) {
        return false;
    }
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(s_image);
    // Compares length with the bytes left, since address + length could overflow. In a 100-byte
    // image at offset 90, length 10 passes and 11 fails.
    return address >= start && address - start <= s_size && length <= s_size - (address - start);
}

const uint8_t* GameData_At(uint64_t offset, uint64_t length)
{
    if (s_image == nullptr || offset > s_size || length > s_size - offset) {
        return nullptr;
    }
    return s_image + offset;
}

bool GameData_ReadName(uint32_t offset, const char** text)
{
    *text = nullptr;
    // Offset 0 means no name and succeeds even without an image.
    if (offset == 0) {
        return true;
    }
    if (s_image == nullptr || offset >= s_size) {
        return false;
    }
    if (std::memchr(s_image + offset, 0, s_size - offset) == nullptr) {
        return false;
    }
    *text = reinterpret_cast<const char*>(s_image + offset);
    return true;
}

void GameData_SetStrings(const uint32_t* offsets, uint32_t count)
{
    s_stringOffsets = offsets;
    s_stringCount = offsets != nullptr ? count : 0;
    // Counts every call, even one that sets the same list again or none.
    ++s_stringsGeneration;
}

uint32_t GameData_GetStringCount()
{
    return s_stringCount;
}

uint32_t GameData_GetStringsGeneration()
{
    return s_stringsGeneration;
}

const char* GameData_GetString(uint32_t index, uint32_t* length)
{
    if (index >= s_stringCount || s_image == nullptr) {
        return nullptr;
    }
    // Widened to 64 bits so that adding the length field's size cannot wrap.
    const uint64_t offset = s_stringOffsets[index];
    if (offset + sizeof(uint32_t) > s_size) {
        return nullptr;
    }
    uint32_t textLength = 0;
    // Copied bytewise because the offset need not be aligned.
    std::memcpy(&textLength, s_image + offset, sizeof textLength);
    // The text and its terminating zero must lie inside the image.
    const uint64_t textStart = offset + sizeof(uint32_t);
    // Equality fails too, as the terminator needs a byte: in a 100-byte image with text at 94,
    // length 5 passes and 6 fails.
    if (textStart + textLength >= s_size || s_image[textStart + textLength] != 0) {
        return nullptr;
    }
    if (length != nullptr) {
        *length = textLength;
    }
    return reinterpret_cast<const char*>(s_image + textStart);
}
