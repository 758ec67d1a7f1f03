// Choosing an image decoder by the data's leading bytes: PNG, the QOI variant and its compressed form, GIF and JPEG.
#include "Files/Graphics_API/ImageKinds.h"

#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Graphics_API/QOI_Main.h"

#include <cstring>

// Four bytes are enough for every test below, so shorter data is None before anything is read. A
// match says nothing about the rest of the data; the chosen decoder can still fail.
ImageKind Image_KindOf(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size < 4) return ImageKind::None;
    if (data[0] == 0x89 && memcmp(data + 1, "PNG", 3) == 0) return ImageKind::PNG;
    // Both tags give the same kind, so telling the two forms apart is left to the QOI functions.
    if (memcmp(data, "fioq", 4) == 0 || memcmp(data, "2zoq", 4) == 0) return ImageKind::QOI;
    // The prefix common to GIF87a and GIF89a.
    if (memcmp(data, "GIF8", 4) == 0) return ImageKind::GIF;
    // The start-of-image marker FF D8, then the FF that begins the next marker.
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::JPEG;
    return ImageKind::None;
}

// The sizes are set to -1 first, so data of no known kind returns false with them already marked
// invalid.
bool Image_ReadHeaderByKind(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    switch (Image_KindOf(data, size)) {
    case ImageKind::PNG: return PNG_ReadHeader(data, size, width, height);
    case ImageKind::QOI: return QOI_ReadHeader(data, size, width, height);
    case ImageKind::GIF: return GIF_ReadHeader(data, size, width, height);
    case ImageKind::JPEG: return JPEG_ReadHeader(data, size, width, height);
    default: return false;
    }
}

// Only the PNG decoder receives allowScale; the other kinds are called without it. GIFs are
// decoded with bleeding on, matching what the background path does.
uint8_t* Image_DecodeByKind(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool allowScale)
{
    *width = *height = -1;
    switch (Image_KindOf(data, size)) {
    case ImageKind::PNG: return ReadPNG_FromMemory(data, size, width, height, allowScale);
    case ImageKind::QOI: return QOI_Decode(data, size, width, height);
    case ImageKind::GIF: return ReadGIF(data, size, width, height, true);
    case ImageKind::JPEG: return ReadJPEG(data, size, width, height);
    default: return nullptr;
    }
}

// Data of no known kind returns false and the callback never runs, so the caller must handle that
// case itself. Each decoder gets false for its flag.
bool Image_DecodeAsyncByKind(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user,
                             int32_t priority)
{
    switch (Image_KindOf(data, size)) {
    case ImageKind::PNG: return PNG_DecodeAsync(data, size, callback, user, priority, false);
    case ImageKind::QOI: return QOI_DecodeAsync(data, size, callback, user, priority, false);
    case ImageKind::GIF: return GIF_DecodeAsync(data, size, callback, user, priority, false);
    case ImageKind::JPEG: return JPEG_DecodeAsync(data, size, callback, user, priority, false);
    default: return false;
    }
}
