// IBitmap: a generic bitmap in a device-independent-bitmap layout of several bit depths.
#pragma once

#include <cstdint>

// Bit depth codes; any other code is treated as 32 bits.
constexpr uint32_t kBitmap1Bit = 1;
constexpr uint32_t kBitmap4Bit = 2;
constexpr uint32_t kBitmap8Bit = 3;
constexpr uint32_t kBitmap15Bit = 4;
constexpr uint32_t kBitmap16Bit = 5;
constexpr uint32_t kBitmap24Bit = 6;
constexpr uint32_t kBitmap32Bit = 7;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetFormat(uint32_t format) = 0;
    virtual uint32_t GetFormat() = 0;
    // The address of a row and the stride; the result is a token for ReleaseScanLine (null, with a
    // null row, for a row outside the bitmap).
    virtual void* GetScanLine(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void ReleaseScanLine(void* token) = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void FreeData() = 0;
    // A second data pointer some bitmaps carry.
    virtual void* GetExtraData() = 0;
    // Adopts a data block without copying it.
    virtual void AttachData(uint8_t* block, uint32_t size) = 0;
};
