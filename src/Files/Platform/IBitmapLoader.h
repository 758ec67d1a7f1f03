// IBitmapLoader: hands out the frames of an image as TBitmaps.
#pragma once

#include <cstdint>

class TBitmap;

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    // The loader's one yes/no query; the loaders made here answer false.
    virtual bool Query() = 0;
    virtual int32_t GetFrameCount() = 0;
    // A new bitmap holding a copy of the frame, or null.
    virtual TBitmap* GetFrame(int32_t index) = 0;
};
