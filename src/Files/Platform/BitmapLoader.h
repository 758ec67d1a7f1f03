// BitmapLoader: an IBitmapLoader over one image held as a bitmap data block.
#pragma once

#include "Files/Platform/IBitmapLoader.h"

#include <cstdint>

class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader(uint8_t* block, uint32_t blockSize);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool Query() override { return false; }
    int32_t GetFrameCount() override { return m_frameCount; }
    TBitmap* GetFrame(int32_t index) override;

private:
    uint8_t* m_block;
    uint32_t m_blockSize;
    int32_t m_frameCount = 1;
    int32_t m_word = 1;
};

// A loader of one frame holding a copy of width x height R, G, B, A pixels (as the bitmap's B, G, R, A); null for a size below 1 or too
// large for a block, or when the block cannot be allocated.
BitmapLoader* BitmapLoader_CreateFromPixels(const uint8_t* pixels, int32_t width, int32_t height);
