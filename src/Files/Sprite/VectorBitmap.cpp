// Bitmaps embedded in SWF data: decoding formats 0-9 into 32-bit pixels and the item's texture.
#include "Files/Sprite/VectorBitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Support/Support_Stream.h"

namespace {

// The texture format of 32-bit pixels and the flags the item's texture is made with.
constexpr uint32_t kPixelFormat = 6;
constexpr uint32_t kTextureFlags = 0;
// The two formats whose pixels are palette indexes; the others from 5 to 9 take the direct path.
constexpr int32_t kColourMapped = 5, kColourMappedAlt = 8;
constexpr uint32_t kAlphaShift = 24;
// Rows of palette indexes are padded to a multiple of this many bytes.
constexpr uint32_t kRowAlign = 4;

// The fourth byte goes to the top, where ApplyAlpha also writes, and the first three follow from
// high to low: the bytes 10 20 30 FF (hex) give 0xFF102030.
uint32_t Pack(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
           p[2];
}

// The decoder's pixels (sizes read once it has run), copied out and released.
std::vector<uint32_t> TakePixels(uint8_t* decoded, const int32_t* widthOut, const int32_t* heightOut,
                                 void (*release)(void*))
{
    const int32_t width = *widthOut, height = *heightOut;
    std::vector<uint32_t> pixels;
    // A null result or a size that is not positive leaves the vector empty, which callers take as
    // a failed decode.
    if (decoded != nullptr && width > 0 && height > 0) {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        std::memcpy(pixels.data(), decoded, pixels.size() * 4);
    }
    // Released even when the size was refused, so the decoder's allocation does not outlive this
    // call.
    if (decoded != nullptr) {
        release(decoded);
    }
    return pixels;
}

std::vector<uint32_t> DecodeJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    uint8_t* decoded = ReadJPEG(data, size, width, height);
    return TakePixels(decoded, width, height, &JPEG_FreePixels);
}

// Tables and image are joined into one buffer, tables first, because the decoder takes a single
// run of bytes. Without tables the block is decoded as it stands.
std::vector<uint32_t> DecodeSharedTables(const SwfBitmapData& d, int32_t* width, int32_t* height)
{
    if (d.jpegTables == nullptr || d.jpegTablesSize == 0) {
        return DecodeJPEG(d.blocks[0], d.sizes[0], width, height);
    }
    std::vector<uint8_t> joined(d.jpegTables, d.jpegTables + d.jpegTablesSize);
    joined.insert(joined.end(), d.blocks[0], d.blocks[0] + d.sizes[0]);
    // Two 32-bit lengths can add up to more than 32 bits hold, and the cast below would then cut
    // the size short.
    if (joined.size() > UINT32_MAX) {
        return {};
    }
    return DecodeJPEG(joined.data(), static_cast<uint32_t>(joined.size()), width, height);
}

// The second block inflated into the top bytes, in pixel order; pixels past its end keep their alpha.
void ApplyAlpha(std::vector<uint32_t>& pixels, const SwfBitmapData& d)
{
    // The stream takes signed 32-bit lengths, so a larger block is skipped rather than turned into
    // a negative length.
    if (d.blocks[1] == nullptr || d.sizes[1] == 0 || d.sizes[1] > INT32_MAX) {
        return;
    }
    CStream source;
    // The block's length goes in front of it as four bytes, and the stream is then rewound so that
    // inflating starts from that length.
    source.WriteInt32(static_cast<int32_t>(d.sizes[1]));
    source.Write(d.blocks[1], static_cast<int32_t>(d.sizes[1]));
    source.Seek(0, 0);
    std::unique_ptr<CStream> alpha(source.ZDecompressStream());
    if (alpha == nullptr) {
        return;
    }
    // The shorter side bounds the loop: surplus alpha bytes are ignored, and after a failed JPEG
    // decode there are no pixels to change.
    const size_t count = std::min(pixels.size(), static_cast<size_t>(alpha->GetLength()));
    const uint8_t* bytes = alpha->GetData();
    for (size_t i = 0; i < count; ++i) {
        // Only the top byte is replaced and the colour is not scaled by it: 0xFF102030 with alpha
        // 0x80 becomes 0x80102030.
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | static_cast<uint32_t>(bytes[i]) << kAlphaShift;
    }
}

std::vector<uint32_t> DecodeColourMapped(const SwfBitmapData& d, int32_t width, int32_t height)
{
    // Rounded up in 64 bits: a width of 5 takes 8 bytes a row, so 3 rows need 24 bytes, the
    // padding of the last row included.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + kRowAlign - 1) / kRowAlign * kRowAlign;
    if (d.blocks[0] == nullptr || rowBytes * static_cast<uint64_t>(height) > d.sizes[0]) {
        return {};
    }
    // Only whole four-byte entries count, so 10 bytes give 2. Without a palette block the count is
    // 0 and each pixel comes out as 0.
    const uint32_t paletteEntries = d.blocks[2] != nullptr ? d.sizes[2] / 4 : 0;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = d.blocks[0] + rowBytes * static_cast<uint64_t>(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t index = row[x];
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                index < paletteEntries ? Pack(d.blocks[2] + 4u * index) : 0;
        }
    }
    return pixels;
}

std::vector<uint32_t> DecodeDirect(const SwfBitmapData& d, int32_t width, int32_t height)
{
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Rows have no padding here, so 3 x 2 pixels need 24 bytes. Checking first also bounds the
    // vector's size by the block's.
    if (d.blocks[0] == nullptr || count > d.sizes[0] / 4) {
        return {};
    }
    std::vector<uint32_t> pixels(count);
    for (uint64_t i = 0; i < count; ++i) {
        pixels[i] = Pack(d.blocks[0] + 4 * i);
    }
    return pixels;
}

}  // namespace

// For formats 0 to 4 the decoder is handed width and height to fill in; for 5 to 9 they are input
// and must already hold the bitmap's size.
std::vector<uint32_t> SwfBitmap_Decode(int32_t format, int32_t* width, int32_t* height, const SwfBitmapData& d)
{
    if (format < 0 || format > SWF_BITMAP_LAST_FORMAT || d.blocks[0] == nullptr || d.sizes[0] == 0) {
        return {};
    }
    switch (format) {
    case SWF_BITMAP_JPEG_SHARED_TABLES: return DecodeSharedTables(d, width, height);
    case SWF_BITMAP_JPEG: return DecodeJPEG(d.blocks[0], d.sizes[0], width, height);
    case SWF_BITMAP_JPEG_ALPHA: {
        std::vector<uint32_t> pixels = DecodeJPEG(d.blocks[0], d.sizes[0], width, height);
        ApplyAlpha(pixels, d);
        return pixels;
    }
    case SWF_BITMAP_PNG: {
        uint8_t* decoded = ReadPNG_FromMemory(d.blocks[0], d.sizes[0], width, height, false);
        return TakePixels(decoded, width, height, &PNG_FreePixels);
    }
    case SWF_BITMAP_GIF: {
        uint8_t* decoded = ReadGIF(d.blocks[0], d.sizes[0], width, height, false);
        return TakePixels(decoded, width, height, &GIF_FreePixels);
    }
    default: break;
    }
    if (*width <= 0 || *height <= 0) {
        return {};
    }
    if (format == kColourMapped || format == kColourMappedAlt) {
        return DecodeColourMapped(d, *width, *height);
    }
    return DecodeDirect(d, *width, *height);
}

// Width and height are local copies that decoding may replace, and the item is written only after
// a successful decode, with the size that decode ended up with.
void Sprite_LoadSWFBitmap(SwfItem& item, int32_t format, int32_t width, int32_t height, const SwfBitmapData& data)
{
    std::vector<uint32_t> pixels = SwfBitmap_Decode(format, &width, &height, data);
    // The texture call takes its byte count in 32 bits, so a larger image is dropped here.
    if (pixels.empty() || pixels.size() * 4 > UINT32_MAX) {
        return;
    }
    item.texture = GR_Texture_Create(width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                                     static_cast<uint32_t>(pixels.size() * 4), kPixelFormat, kTextureFlags);
    item.width = width;
    item.height = height;
}
