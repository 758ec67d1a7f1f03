// TBitmap: the one IBitmap, its pixels in a data block laid out as a bitmap file without its two-byte signature.
#include "Files/Platform/TBitmap.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Goes through memcpy, so p needs no alignment; the bytes are taken in the machine's own order.
int32_t ReadI32(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint32_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

void WriteU32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// The reverse of TBitmap_FormatOfBitCount; a code outside the listed ones counts as 32 bits, the
// same fallback TBitmap_StrideFor uses.
uint32_t BitCountOf(uint32_t format)
{
    switch (format) {
    case kBitmap1Bit: return 1;
    case kBitmap4Bit: return 4;
    case kBitmap8Bit: return 8;
    case kBitmap15Bit: return 15;
    case kBitmap16Bit: return 16;
    case kBitmap24Bit: return 24;
    default: return 32;
    }
}

}  // namespace

int32_t TBitmap_StrideFor(int32_t width, uint32_t format)
{
    // A negative width gives an empty row, and 64-bit arithmetic keeps w + 7 from overflowing at
    // the largest widths.
    const int64_t w = width > 0 ? width : 0;
    switch (format) {
    // Ten 1-bit pixels take (10 + 7) / 8 = 2 bytes. Rows are not padded to a multiple of four
    // bytes.
    case kBitmap1Bit: return static_cast<int32_t>((w + 7) / 8);
    case kBitmap4Bit: return static_cast<int32_t>((w + 1) / 2);
    case kBitmap8Bit: return static_cast<int32_t>(w);
    case kBitmap15Bit:
    case kBitmap16Bit: return static_cast<int32_t>(w * 2);
    case kBitmap24Bit: return static_cast<int32_t>(w * 3);
    default: return static_cast<int32_t>(w * 4);
    }
}

uint32_t TBitmap_FormatOfBitCount(uint32_t bitCount)
{
    switch (bitCount) {
    case 1: return kBitmap1Bit;
    case 4: return kBitmap4Bit;
    case 8: return kBitmap8Bit;
    case 15: return kBitmap15Bit;
    case 16: return kBitmap16Bit;
    case 24: return kBitmap24Bit;
    default: return kBitmap32Bit;
    }
}

void TBitmap_WriteBlockHeader(uint8_t* block, int32_t width, int32_t height, uint32_t bitCount)
{
    // Zeroes the whole header area, so the fields not written below read as 0.
    memset(block, 0, kBitmapBlockPixelOffset);
    // The offset counts from the start of the block, because AttachData and Assign add it to the
    // block pointer.
    WriteU32(block + kBitmapBlockPixelOffsetAt, kBitmapBlockPixelOffset);
    WriteU32(block + kBitmapBlockHeaderSizeAt, kBitmapBlockHeaderBytes);
    WriteU32(block + kBitmapBlockWidthAt, static_cast<uint32_t>(width));
    WriteU32(block + kBitmapBlockHeightAt, static_cast<uint32_t>(height));
    const uint16_t planes = 1;
    const uint16_t bits = static_cast<uint16_t>(bitCount);
    memcpy(block + kBitmapBlockPlanesAt, &planes, 2);
    memcpy(block + kBitmapBlockBitCountAt, &bits, 2);
}

void TBitmap_SwapRedBlue(const uint8_t* from, uint8_t* to, uint64_t pixelCount)
{
    for (uint64_t i = 0; i < pixelCount * 4; i += 4) {
        // Held back before the writes, since with from equal to to the next line overwrites this
        // byte.
        const uint8_t first = from[i];
        to[i] = from[i + 2];
        to[i + 1] = from[i + 1];
        to[i + 2] = first;
        to[i + 3] = from[i + 3];
    }
}

TBitmap* TBitmap_Create()
{
    return new TBitmap;
}

TBitmap::~TBitmap()
{
    FreeData();
}

void TBitmap::UpdateStride()
{
    m_stride = TBitmap_StrideFor(m_width, m_format);
}

void TBitmap::SetWidth(int32_t width)
{
    // A block already made keeps its size and header; GetScanLine measures later rows against that
    // old size.
    m_width = width;
    UpdateStride();
    ++m_changeCount;
}

void TBitmap::SetHeight(int32_t height)
{
    m_height = height;
    UpdateStride();
    ++m_changeCount;
}

void TBitmap::SetFormat(uint32_t format)
{
    m_format = format;
    UpdateStride();
    ++m_changeCount;
}

void* TBitmap::GetScanLine(int32_t row, uint8_t** rowPointer, int32_t* stride)
{
    *rowPointer = nullptr;
    *stride = m_stride;
    if (row < 0 || row >= m_height) return nullptr;
    if (m_block == nullptr) {
        // The block is made on the first request for a valid row: 100 x 50 pixels at 32 bits need
        // 400 * 50 + 52 = 20052 bytes.
        const uint64_t bytes = static_cast<uint64_t>(m_stride) * static_cast<uint64_t>(m_height) + kBitmapBlockPixelOffset;
        // m_blockSize has 32 bits, so a larger block could not be recorded.
        if (bytes > UINT32_MAX) return nullptr;
        m_block = static_cast<uint8_t*>(MemoryManager::AllocBlock(bytes, __FILE__, __LINE__, true));
        if (m_block == nullptr) return nullptr;
        TBitmap_WriteBlockHeader(m_block, m_width, m_height, BitCountOf(m_format));
        m_blockSize = static_cast<uint32_t>(bytes);
        m_pixels = m_block + kBitmapBlockPixelOffset;
    }
    // A size or depth changed after the block was made must not hand out rows past its end.
    const uint64_t rowEnd = static_cast<uint64_t>(m_pixels - m_block) + (static_cast<uint64_t>(row) + 1) * m_stride;
    // In a 20052-byte block with a stride of 400, row 49 ends at 52 + 50 * 400 = 20052 and just
    // fits.
    if (m_stride < 0 || rowEnd > m_blockSize) return nullptr;
    *rowPointer = m_pixels + static_cast<int64_t>(row) * m_stride;
    // The result is the start of all pixels; the requested row comes back through rowPointer.
    return m_pixels;
}

// Takes ownership: FreeData later releases the block with MEMORY_FREE. It must not be the block
// already held, which is freed first, and size must be its real size because GetScanLine relies on
// it.
void TBitmap::AttachData(uint8_t* block, uint32_t size)
{
    FreeData();
    m_block = block;
    m_blockSize = size;
    if (block == nullptr) return;
    m_pixels = block + ReadI32(block + kBitmapBlockPixelOffsetAt);
    m_width = ReadI32(block + kBitmapBlockWidthAt);
    m_height = ReadI32(block + kBitmapBlockHeightAt);
    // The header's bit count is not consulted, so an attached block must hold four-byte pixels.
    m_format = kBitmap32Bit;
    m_stride = m_width * 4;
}

void TBitmap::Assign(IBitmap* other)
{
    // Assigning a bitmap to itself would free the pixels about to be copied.
    if (other == this || other == nullptr) return;
    FreeData();
    ++m_changeCount;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    auto* source = dynamic_cast<TBitmap*>(other);
    if (source == nullptr || source->m_block == nullptr) return;
    m_block = static_cast<uint8_t*>(MemoryManager::AllocBlock(source->m_blockSize, __FILE__, __LINE__, false));
    if (m_block == nullptr) return;
    memcpy(m_block, source->m_block, source->m_blockSize);
    m_blockSize = source->m_blockSize;
    // Worked out from the copied header, since the source's pixel pointer leads into the source's
    // own block.
    m_pixels = m_block + ReadI32(m_block + kBitmapBlockPixelOffsetAt);
    m_width = ReadI32(m_block + kBitmapBlockWidthAt);
    m_height = ReadI32(m_block + kBitmapBlockHeightAt);
    // Read from the header rather than the source's format field, which SetFormat can change after
    // the block was made.
    m_format = TBitmap_FormatOfBitCount(ReadU16(m_block + kBitmapBlockBitCountAt));
    UpdateStride();
}

// Width, height and format stay, so the next GetScanLine can make a fresh block of the same shape.
// The change count rises even when there was no block.
void TBitmap::FreeData()
{
    if (m_block != nullptr) MEMORY_FREE(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_blockSize = 0;
    ++m_changeCount;
}
