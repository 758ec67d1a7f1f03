// GIF images: the first image decoded from memory onto the logical screen, whole, header only or in the background.
#include "Files/Graphics_API/GIF_Main.h"

#include "Platform/Console.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// The graphics control extension: 4 bytes, bit 0 of the first says the last byte is a transparent index.
constexpr int kControlBytes = 4;
constexpr int kControlTransparentIndex = 3;
constexpr int kNoTransparency = -1;

// The read position giflib hands back through UserData. ReadFromCursor keeps at no larger than
// size, so the unsigned size - at cannot wrap. Callers hold it on their stack, and it has to
// outlive the GIF handle opened on it.
struct GifCursor {
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
};

// Copies from the cursor; a request that would pass the end reads nothing.
int ReadFromCursor(GifFileType* gif, GifByteType* out, int length)
{
    auto* c = static_cast<GifCursor*>(gif->UserData);
    // Comparing with the bytes left avoids a sum that could overflow. With size 10 and at 8, a
    // request for 3 returns 0 and at stays 8, which giflib sees as a failed read.
    if (length < 0 || static_cast<uint32_t>(length) > c->size - c->at) return 0;
    memcpy(out, c->data + c->at, length);
    c->at += static_cast<uint32_t>(length);
    return length;
}

// The first matching control block with its transparency bit set wins. Without one the result is
// -1, which no byte-sized index equals, so PlaceImage makes every pixel it writes opaque.
int TransparentIndex(const SavedImage& image)
{
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == kControlBytes && (block.Bytes[0] & 1)) {
            return block.Bytes[kControlTransparentIndex];
        }
    }
    return kNoTransparency;
}

// An image's own colour table is the one its indexes refer to; the global table otherwise.
const ColorMapObject* ColourMapOf(const GifFileType* gif, const SavedImage& image)
{
    if (image.ImageDesc.ColorMap != nullptr && image.ImageDesc.ColorMap->ColorCount > 0) return image.ImageDesc.ColorMap;
    if (gif->SColorMap != nullptr && gif->SColorMap->ColorCount > 0) return gif->SColorMap;
    return nullptr;
}

// Writes only the part of the image that overlaps the screen, so out must arrive cleared. Without
// a colour table or raster it writes nothing and the screen stays as it was.
void PlaceImage(const GifFileType* gif, const SavedImage& image, uint8_t* out, int32_t screenW, int32_t screenH)
{
    const ColorMapObject* map = ColourMapOf(gif, image);
    if (map == nullptr || image.RasterBits == nullptr) return;
    const int transparent = TransparentIndex(image);
    const GifImageDesc& d = image.ImageDesc;
    const int32_t x0 = std::max(0, d.Left);
    const int32_t y0 = std::max(0, d.Top);
    // The sum is taken in 64 bits before clipping. On a screen 100 wide, Left 90 and Width 20 give
    // x1 = 100, so columns 90 to 99 are drawn; an image wholly outside leaves the loops empty.
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(screenW, static_cast<int64_t>(d.Left) + d.Width));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(screenH, static_cast<int64_t>(d.Top) + d.Height));
    for (int32_t y = y0; y < y1; ++y) {
        // Source rows are d.Width apart even when clipped, while destination rows are screenW
        // apart.
        const GifByteType* row = image.RasterBits + static_cast<int64_t>(y - d.Top) * d.Width;
        uint8_t* dst = out + (static_cast<int64_t>(y) * screenW + x0) * kImageBytesPerPixel;
        for (int32_t x = x0; x < x1; ++x, dst += 4) {
            const int index = row[x - d.Left];
            // An index past the table takes its last colour: with 4 colours, index 9 reads entry
            // 3. Transparency is still tested on the unclamped index.
            const GifColorType& c = map->Colors[std::min(index, map->ColorCount - 1)];
            dst[0] = c.Red;
            dst[1] = c.Green;
            dst[2] = c.Blue;
            dst[3] = index == transparent ? 0 : 255;
        }
    }
}

// Transparent pixels take the average colour of the opaque pixels around them, so filtering at
// their edges does not pull in black.
void BleedTransparent(uint8_t* pixels, int32_t width, int32_t height)
{
    // Working in place is sound because alpha is never written: a filled pixel keeps alpha 0 and
    // is not counted as a source for later ones. The result therefore does not depend on scan
    // order, and colour spreads by one pixel only.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + (static_cast<int64_t>(y) * width + x) * kImageBytesPerPixel;
            if (p[3] != 0) continue;
            uint32_t sum[3] = {0, 0, 0};
            uint32_t count = 0;
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const uint8_t* n = pixels + (static_cast<int64_t>(ny) * width + nx) * kImageBytesPerPixel;
                    if (n[3] == 0) continue;
                    for (int i = 0; i < 3; ++i) sum[i] += n[i];
                    ++count;
                }
            }
            // With no opaque neighbour the pixel keeps its colour, and the division below never
            // sees zero.
            if (count == 0) continue;
            for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(sum[i] / count);
        }
    }
}

// Opening already reads the header and screen size through the cursor. A null result is the only
// failure signal passed on; giflib's error code is dropped.
GifFileType* Open(GifCursor* cursor)
{
    int error = 0;
    return DGifOpen(cursor, ReadFromCursor, &error);
}

void Close(GifFileType* gif)
{
    int error = 0;
    DGifCloseFile(gif, &error);
}

// Fits ReadGIF to the ImageDecodeFunction signature; the job's flag is ignored here and bleeding
// is always on.
uint8_t* DecodeForJob(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool)
{
    return ReadGIF(data, size, width, height, true);
}

}  // namespace

uint8_t* ReadGIF(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool bleedTransparent)
{
    *width = *height = -1;
    if (data == nullptr) return nullptr;
    GifCursor cursor = {data, size, 0};
    GifFileType* gif = Open(&cursor);
    if (gif == nullptr) {
        ReleaseConsole->Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    // Slurp reads all the file's images into SavedImages, though only the first is used. The count
    // test must pass before SavedImages[0] is touched.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0) {
        Close(gif);
        ReleaseConsole->Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    const int32_t w = gif->SWidth;
    const int32_t h = gif->SHeight;
    // Cleared so that the area around the image is transparent black. Null, for example for a side
    // above 16384, falls through to Close and leaves the sizes at -1.
    uint8_t* pixels = Image_AllocPixels(w, h, true);
    if (pixels != nullptr) {
        PlaceImage(gif, gif->SavedImages[0], pixels, w, h);
        if (bleedTransparent) BleedTransparent(pixels, w, h);
        *width = w;
        *height = h;
    }
    Close(gif);
    return pixels;
}

// Stops after opening, so no pixels are decoded; true says only that the header could be read.
bool GIF_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (data == nullptr) return false;
    GifCursor cursor = {data, size, 0};
    GifFileType* gif = Open(&cursor);
    if (gif == nullptr) return false;
    *width = gif->SWidth;
    *height = gif->SHeight;
    Close(gif);
    return true;
}

void GIF_FreePixels(void* pixels)
{
    Image_FreePixels(pixels);
}

// Only queues the work: a damaged GIF can still return true here and then reach the callback with
// null pixels and sizes of -1.
bool GIF_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                     bool flag)
{
    return Image_SubmitDecode(DecodeForJob, data, size, callback, user, priority, flag);
}
