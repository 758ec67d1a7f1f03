// IBuffer: whole-file save and load through the save area and bundle, and surface pixels to and from the buffer.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// Names that address the web: a file load never fetches them.
constexpr const char* kRefusedPrefixes[] = {"http://", "https://"};

bool IsWebAddress(const char* name)
{
    for (const char* prefix : kRefusedPrefixes) {
        if (_strnicmp(name, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IBuffer::Save(const char* name, int offset, int rangeSize)
{
    uint32_t start = 0;
    uint32_t length = 0;
    UsedRange(offset, rangeSize, &start, &length);
    return LoadSave_WriteSaveFile(name, length > 0 ? data + start : nullptr, length);
}

bool IBuffer::Load(const char* name, int sourceOffset, int sourceSize, int destOffset)
{
    if (name == nullptr || IsWebAddress(name)) {
        return false;
    }
    uint32_t length = 0;
    void* block = nullptr;
    if (LoadSave_SaveFileExists(name)) {
        block = LoadSave_ReadSaveFile(name, &length);
    } else if (LoadSave_BundleFileExists(name)) {
        block = LoadSave_ReadBundleFile(name, &length);
    }
    if (block == nullptr) {
        return false;
    }
    if (length > 0 && length <= BUFFER_MAX_SIZE && sourceOffset < static_cast<int64_t>(length)) {
        int offset = sourceOffset < 0 ? 0 : sourceOffset;
        int64_t count = sourceSize < 0 ? length : sourceSize;
        count = count < length - offset ? count : length - offset;
        CopyMemory(block, static_cast<int>(length), offset, static_cast<int>(count), destOffset,
                   kind == buffer_grow || size == 0, kind == buffer_wrap, false);
    }
    MEMORY_FREE(block);
    return true;
}

void IBuffer::GetSurface(int surface)
{
    if (!GR_Surface_Exists(surface)) {
        return;
    }
    const uint64_t width = static_cast<uint32_t>(GR_Surface_GetWidth(surface));
    const uint64_t height = static_cast<uint32_t>(GR_Surface_GetHeight(surface));
    const uint64_t row = width * GR_Surface_GetBytesPerPixel(surface);
    auto* pixels = static_cast<uint8_t*>(GR_Surface_ReadPixels(surface));
    if (pixels == nullptr) {
        return;
    }
    for (uint64_t y = 0; y < height && row <= BUFFER_MAX_SIZE; ++y) {
        if (WriteArray(BUFFER_TYPE_U8, pixels + y * row, static_cast<int>(row)) != BUFFER_OK) {
            break;
        }
    }
    MEMORY_FREE(pixels);
}

bool IBuffer::GetSurfaceDepth(int surface)
{
    if (!GR_Surface_Exists(surface) || !GR_Surface_HasDepth(surface)) {
        return false;
    }
    const uint64_t width = static_cast<uint32_t>(GR_Surface_GetWidth(surface));
    const uint64_t height = static_cast<uint32_t>(GR_Surface_GetHeight(surface));
    const uint64_t row = width * GR_Surface_GetDepthBytesPerPixel(surface);
    auto* depth = static_cast<uint8_t*>(GR_Surface_ReadDepth(surface));
    if (depth == nullptr) {
        return false;
    }
    for (uint64_t y = 0; y < height && row <= BUFFER_MAX_SIZE; ++y) {
        if (WriteArray(BUFFER_TYPE_U8, depth + y * row, static_cast<int>(row)) != BUFFER_OK) {
            break;
        }
    }
    MEMORY_FREE(depth);
    return true;
}

namespace {

// The bytes from offset of a whole surface fit inside the buffer (offset + w x h x b in 64 bits).
bool SurfaceFits(const IBuffer& buffer, int surface, int offset, uint32_t bytesPerPixel)
{
    if (offset < 0) {
        return false;
    }
    const uint64_t width = static_cast<uint32_t>(GR_Surface_GetWidth(surface));
    const uint64_t height = static_cast<uint32_t>(GR_Surface_GetHeight(surface));
    return static_cast<uint64_t>(offset) + width * height * bytesPerPixel <= buffer.size;
}

}  // namespace

void IBuffer::SetSurface(int surface, int offset)
{
    if (GR_Surface_Exists(surface) && SurfaceFits(*this, surface, offset, GR_Surface_GetBytesPerPixel(surface))) {
        GR_Surface_WritePixels(surface, data + offset);
    }
}

bool IBuffer::SetSurfaceDepth(int surface, int offset)
{
    if (!GR_Surface_Exists(surface) || !GR_Surface_HasDepth(surface) ||
        !SurfaceFits(*this, surface, offset, GR_Surface_GetDepthBytesPerPixel(surface))) {
        return false;
    }
    return GR_Surface_WriteDepth(surface, data + offset);
}
