// CBitmap32: the engine's 32-bit working bitmap (0xAARRGGBB pixels, rows top to bottom) with background removal and smoothing.
#pragma once

#include <cstdint>

class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    CBitmap32() = default;
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // Every pixel the engine colour 0x00BBGGRR made opaque (0xFFRRGGBB); sizes below 1 become 1.
    void InitFilled(int32_t width, int32_t height, uint32_t colour);
    // From a generic bitmap: direct32 keeps a 32-bit bitmap's alpha, otherwise any depth is made opaque.
    void InitFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool direct32);
    void InitFromAnyFormat(IBitmap* bitmap, bool removeBackground, bool smooth);
    // 24- and 32-bit bitmaps, made opaque; other depths give an invalid bitmap.
    void InitFrom24Or32(IBitmap* bitmap, bool removeBackground, bool smooth);
    // 32-bit bitmaps only, alpha kept.
    void InitFrom32Bit(IBitmap* bitmap, bool removeBackground, bool smooth);
    void InitCopy(const CBitmap32& other);
    // A rectangle of other; invalid unless it lies wholly inside other with a size of at least 1.
    void InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);

    // The box of pixels with alpha, or all 0 when there is none.
    void GetOpaqueBounds(float* left, float* top, float* right, float* bottom) const;
    // A new 32-bit TBitmap of the pixels, or null when invalid.
    TBitmap* ToTBitmap() const;
    // A new MEMORY block of the pixels as R, G, B, A bytes (textures, PNG files), or null when invalid.
    uint8_t* NewRGBACopy() const;
    // Pixels read as R, G, B, A bytes (textures) into this bitmap's 0xAARRGGBB words, in place.
    void TakeRGBAOrder();
    // Alpha becomes the smaller of its own and the other's brightness (R + G + B) / 3, where both overlap.
    void SetAlphaFromBitmap(const CBitmap32* other);
    // Nearest-neighbour resize; sizes below 1 are refused.
    void Resize(int32_t width, int32_t height);

    bool IsValid() const { return m_valid != 0; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The (byteSize, pixels) pair.
    uint64_t* GetDataBlock() { return &m_byteSize; }
    uint32_t* GetPixels() const { return m_pixels; }
    uint64_t GetByteSize() const { return m_byteSize; }

private:
    // Takes a new pixel block of width x height; false (and invalid) when it cannot be had.
    bool Allocate(int32_t width, int32_t height);
    void Release();
    void RemoveBackground();
    void Smooth();
    void FinishFromBitmap(bool removeBackground, bool smooth);

    uint8_t m_valid = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint64_t m_byteSize = 0;
    uint32_t* m_pixels = nullptr;
};
