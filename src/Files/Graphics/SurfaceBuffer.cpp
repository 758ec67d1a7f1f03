// Surface pixels and depth copied to and from a buffer, whole surfaces in row order.
#include "Files/Graphics/SurfaceBuffer.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Platform/MemoryManager.h"

namespace {

// The bytes from offset of a whole surface fit inside the buffer (offset + w x h x b in 64 bits).
bool SurfaceFits(const IBuffer& buffer, int surface, int offset, uint32_t bytesPerPixel)
{
    // Cast to 64 bits unsigned, a negative offset could wrap the sum round to a small number and
    // pass the test below.
    if (offset < 0) {
        return false;
    }
    const uint64_t width = static_cast<uint32_t>(GR_Surface_GetWidth(surface));
    const uint64_t height = static_cast<uint32_t>(GR_Surface_GetHeight(surface));
    // A 64 x 32 surface of 4 bytes per pixel at offset 16 needs 16 + 8192 = 8208 bytes; a buffer
    // of exactly that size passes.
    return static_cast<uint64_t>(offset) + width * height * bytesPerPixel <= buffer.size;
}

}  // namespace

void GR_Surface_CopyToBuffer(IBuffer& buffer, int surface)
{
    if (!GR_Surface_Exists(surface)) {
        return;
    }
    const uint64_t width = static_cast<uint32_t>(GR_Surface_GetWidth(surface));
    const uint64_t height = static_cast<uint32_t>(GR_Surface_GetHeight(surface));
    const uint64_t row = width * GR_Surface_GetBytesPerPixel(surface);
    // The pixels arrive in a block this function has to free, so each path after the null check
    // must reach MEMORY_FREE.
    auto* pixels = static_cast<uint8_t*>(GR_Surface_ReadPixels(surface));
    if (pixels == nullptr) {
        return;
    }
    // WriteArray takes an int count, so the row length is tested before the cast; a longer row
    // means nothing is written. A failed write ends the loop, and the rows before it stay in the
    // buffer.
    for (uint64_t y = 0; y < height && row <= BUFFER_MAX_SIZE; ++y) {
        if (buffer.WriteArray(BUFFER_TYPE_U8, pixels + y * row, static_cast<int>(row)) != BUFFER_OK) {
            break;
        }
    }
    MEMORY_FREE(pixels);
}

bool GR_Surface_CopyDepthToBuffer(IBuffer& buffer, int surface)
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
        if (buffer.WriteArray(BUFFER_TYPE_U8, depth + y * row, static_cast<int>(row)) != BUFFER_OK) {
            break;
        }
    }
    MEMORY_FREE(depth);
    // True means the depth was read from the surface; it is also returned when the loop stopped
    // early on a failed write.
    return true;
}

void GR_Surface_CopyFromBuffer(const IBuffer& buffer, int surface, int offset)
{
    // Existence is tested first, so the size queries run only for a real surface. When the data
    // does not fit, the surface keeps its pixels.
    if (GR_Surface_Exists(surface) && SurfaceFits(buffer, surface, offset, GR_Surface_GetBytesPerPixel(surface))) {
        GR_Surface_WritePixels(surface, buffer.data + offset);
    }
}

bool GR_Surface_CopyDepthFromBuffer(const IBuffer& buffer, int surface, int offset)
{
    // The fit is measured with the depth format's bytes per pixel, which need not equal those of
    // the colour pixels.
    if (!GR_Surface_Exists(surface) || !GR_Surface_HasDepth(surface) ||
        !SurfaceFits(buffer, surface, offset, GR_Surface_GetDepthBytesPerPixel(surface))) {
        return false;
    }
    return GR_Surface_WriteDepth(surface, buffer.data + offset);
}
