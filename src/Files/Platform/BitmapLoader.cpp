// BitmapLoader: an IBitmapLoader over one image held as a bitmap data block.
#include "Files/Platform/BitmapLoader.h"

#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Keeps one 32-bit image as a single block, header first and pixels after, and hands out separate
// copies of it. The factory builds the block and gives it to the loader, which frees it when
// destroyed; each frame is a fresh copy adopted by a new bitmap, so it doesn't depend on the
// loader's lifetime.
constexpr uint32_t kBitsPerPixel = 32;

uint64_t BlockBytes(int64_t width, int64_t height)
{
    return kBitmapBlockPixelOffset + static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
}

}  // namespace

BitmapLoader::BitmapLoader(uint8_t* block, uint32_t blockSize) : m_block(block), m_blockSize(blockSize) {}

BitmapLoader::~BitmapLoader()
{
    if (m_block != nullptr) MEMORY_FREE(m_block);
}

TBitmap* BitmapLoader::GetFrame(int32_t index)
{
    if (index < 0 || index >= m_frameCount || m_block == nullptr) return nullptr;
    int32_t width;
    int32_t height;
    memcpy(&width, m_block + kBitmapBlockWidthAt, 4);
    memcpy(&height, m_block + kBitmapBlockHeightAt, 4);
    const uint64_t bytes = BlockBytes(width, height);
    // The size comes from the block's own header, so it must fit the stored size before the copy
    // below reads that many bytes.
    if (bytes > m_blockSize) return nullptr;
    auto* copy = static_cast<uint8_t*>(MemoryManager::AllocBlock(bytes, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    memcpy(copy, m_block, bytes);
    TBitmap* bitmap = TBitmap_Create();
    bitmap->AttachData(copy, static_cast<uint32_t>(bytes));
    return bitmap;
}

BitmapLoader* BitmapLoader_CreateFromPixels(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width < 1 || height < 1) return nullptr;
    const uint64_t bytes = BlockBytes(width, height);
    // Block sizes are kept in 32 bits: 32768 x 32768 pixels already take 4294967296 bytes, one
    // above the limit, and give null.
    if (bytes > UINT32_MAX) return nullptr;
    auto* block = static_cast<uint8_t*>(MemoryManager::AllocBlock(bytes, __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    TBitmap_WriteBlockHeader(block, width, height, kBitsPerPixel);
    // Taking the header off and dividing by 4 gives back width x height, the pixel count.
    TBitmap_SwapRedBlue(pixels, block + kBitmapBlockPixelOffset, (bytes - kBitmapBlockPixelOffset) / 4);
    return new BitmapLoader(block, static_cast<uint32_t>(bytes));
}
