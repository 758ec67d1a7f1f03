// TBitmap: the one IBitmap, its pixels in a data block laid out as a bitmap file without its two-byte signature.
#pragma once

#include "Files/Platform/IBitmap.h"

#include <cstdint>

// Data block layout: the header words the bitmap reads and writes, and where pixels start.
constexpr uint32_t kBitmapBlockPixelOffsetAt = 8;
constexpr uint32_t kBitmapBlockHeaderSizeAt = 12;
constexpr uint32_t kBitmapBlockWidthAt = 16;
constexpr uint32_t kBitmapBlockHeightAt = 20;
constexpr uint32_t kBitmapBlockPlanesAt = 24;
constexpr uint32_t kBitmapBlockBitCountAt = 26;
constexpr uint32_t kBitmapBlockHeaderBytes = 40;
// Every block made here has its pixels right after the headers.
constexpr uint32_t kBitmapBlockPixelOffset = 52;

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int32_t width) override;
    int32_t GetWidth() override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() override { return m_height; }
    void SetFormat(uint32_t format) override;
    uint32_t GetFormat() override { return m_format; }
    void* GetScanLine(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void ReleaseScanLine(void*) override {}
    void Assign(IBitmap* other) override;
    void FreeData() override;
    void* GetExtraData() override { return m_extra; }
    void AttachData(uint8_t* block, uint32_t size) override;

    int32_t GetStride() const { return m_stride; }
    int32_t GetChangeCount() const { return m_changeCount; }
    const uint8_t* GetBlock() const { return m_block; }
    uint32_t GetBlockSize() const { return m_blockSize; }

private:
    void UpdateStride();

    uint8_t* m_block = nullptr;
    void* m_extra = nullptr;
    uint8_t* m_pixels = nullptr;
    uint32_t m_blockSize = 0;
    uint32_t m_format = kBitmap32Bit;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_changeCount = -1;
};

// A new bitmap: 32 bits, no data.
TBitmap* TBitmap_Create();
// Bytes per row of a width at a bit depth code; 1- and 4-bit rows round up to whole bytes.
int32_t TBitmap_StrideFor(int32_t width, uint32_t format);
// The depth code of a block header's bit count.
uint32_t TBitmap_FormatOfBitCount(uint32_t bitCount);
// Writes the headers of a block whose pixels start at kBitmapBlockPixelOffset.
void TBitmap_WriteBlockHeader(uint8_t* block, int32_t width, int32_t height, uint32_t bitCount);
// Copies 4-byte pixels swapping bytes 0 and 2: R, G, B, A bytes (decoders, textures, read-back, PNG files)
// to the B, G, R, A bytes of 32-bit bitmaps, and back. from and to may be the same block.
void TBitmap_SwapRedBlue(const uint8_t* from, uint8_t* to, uint64_t pixelCount);
