// Test images made with the real encoders (libpng, libjpeg-turbo, giflib, bzip2) and by hand (QOI, DDS).
#include "ImageFixtures.h"

#include "Files/Graphics_API/ImageDecode.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libpng calls this repeatedly with pieces of the file; the io pointer is the output vector
// registered in Fixture_EncodePng.
void AppendPng(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}

// Memory needs no flushing, but passing null instead would select libpng's default flush, which
// treats the io pointer as a FILE.
void NoFlush(png_structp) {}

// Bytes in one packed row, rounded up to a whole byte. The table is indexed by PNG colour type,
// with 0 for the undefined types 1 and 5. Five 1-bit grey pixels give (5 + 7) / 8 = 1 byte; three
// 8-bit RGB pixels give 79 / 8 = 9.
int RowBytes(const PngSpec& s)
{
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    return (s.width * kChannels[s.colourType] * s.bitDepth + 7) / 8;
}

// giflib takes a count other than length as a write error, so the full length is returned.
int AppendGif(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// Overwrites four bytes in host order without growing the vector, so at + 4 must lie within it.
void PutU32(Bytes* b, size_t at, uint32_t v)
{
    memcpy(b->data() + at, &v, 4);
}

}  // namespace

// The samples must hold height rows of RowBytes each, with no padding between them. 16-bit samples
// go out as given, so they must already be big-endian.
Bytes Fixture_EncodePng(const PngSpec& s)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, NoFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency must be set before png_write_info, which writes them ahead of the
    // image data. The palette is counted in entries of three bytes.
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(s.palette.data()), static_cast<int>(s.palette.size() / 3));
    }
    if (!s.transparency.empty()) {
        // Only per-entry palette alpha is passed; the null last argument means no colour key for
        // grey or RGB images.
        png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows(s.height);
    for (int y = 0; y < s.height; ++y) rows[y] = const_cast<png_bytep>(s.samples.data() + y * RowBytes(s));
    // Takes the whole row table because an interlaced image is walked once per Adam7 pass.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Depth and colour type stay at PngSpec's defaults, which must describe 8-bit RGBA for the rows to
// be read correctly.
Bytes Fixture_EncodeRgbaPng(int width, int height, const Bytes& rgba)
{
    PngSpec s;
    s.width = width;
    s.height = height;
    s.samples = rgba;
    return Fixture_EncodePng(s);
}

Bytes Fixture_EncodeJpeg(int width, int height, int components, const Bytes& samples, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which already reports
    // through it.
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate and grow one with malloc; the caller
    // frees it. Pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // Must precede jpeg_set_defaults, which picks the stored colour space from it. Any count other
    // than 1 or 3 is treated as CMYK, so it should be 4.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 3 ? JCS_RGB : JCS_CMYK);
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the
        // next row.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + c.next_scanline * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    free(buffer);
    return out;
}

// Decodes with libjpeg itself into four bytes per pixel. Grey is repeated over three channels and
// RGB gets alpha 255, while four-component samples are copied unconverted, so the fourth byte is
// not alpha.
Bytes Fixture_DecodeJpegReference(const Bytes& jpeg, int* width, int* height)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr error;
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // The output size and component count read below are settled by this call.
    jpeg_start_decompress(&d);
    *width = d.output_width;
    *height = d.output_height;
    const int n = d.output_components;
    Bytes line(d.output_width * n);
    Bytes out;
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&d, &row, 1);
        for (unsigned x = 0; x < d.output_width; ++x) {
            const uint8_t* p = &line[x * n];
            if (n == 1) out.insert(out.end(), {p[0], p[0], p[0], 255});
            if (n == 3) out.insert(out.end(), {p[0], p[1], p[2], 255});
            if (n == 4) out.insert(out.end(), {p[0], p[1], p[2], p[3]});
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

Bytes Fixture_EncodeGif(const GifSpec& s)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    const int colours = static_cast<int>(s.palette.size() / 3);
    // giflib accepts only power-of-two colour counts here. Its descriptor calls copy the map, so
    // this one is still ours to free at the end.
    ColorMapObject* map = GifMakeMapObject(colours, reinterpret_cast<const GifColorType*>(s.palette.data()));
    // Graphic control extensions belong to GIF89a, and the version has to be chosen before the
    // screen descriptor writes the signature.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, 0, s.localMap ? nullptr : map);
    if (s.transparentIndex >= 0) {
        // The leading 1 sets the transparency flag, the next two bytes are a zero delay, and the
        // last is the index. The extension applies to the image that follows it, so it is written
        // first.
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(s.transparentIndex)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, false, s.localMap ? map : nullptr);
    for (int y = 0; y < s.height; ++y) {
        EGifPutLine(gif, const_cast<GifPixelType*>(s.indexes.data() + y * s.width), s.width);
    }
    // Closing writes the trailer and frees the handle, so the output is complete only after this.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A header followed by a body (appended by size and copy: GCC 12 misjudges a range insert here).
static Bytes QoiWithBody(const char* magic, int width, int height, uint32_t word, const uint8_t* body, size_t bodySize)
{
    // Layout: magic at 0, 16-bit width at 4 and height at 6, a 32-bit word at 8, body from 12.
    // Sizes over 65535 are truncated.
    Bytes out(12 + bodySize, 0);
    memcpy(out.data(), magic, 4);
    const uint16_t w = static_cast<uint16_t>(width);
    const uint16_t h = static_cast<uint16_t>(height);
    memcpy(out.data() + 4, &w, 2);
    memcpy(out.data() + 6, &h, 2);
    memcpy(out.data() + 8, &word, 4);
    // An empty vector may hand over a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (bodySize > 0) memcpy(out.data() + 12, body, bodySize);
    return out;
}

Bytes Fixture_QoiImage(int width, int height, const Bytes& chunks)
{
    return QoiWithBody("fioq", width, height, 0, chunks.data(), chunks.size());
}

// Stores each pixel as a five-byte literal chunk, tag 0xFF then RGBA, so no pixel depends on an
// earlier one. A 3x2 image has 30 body bytes and 42 in all. A trailing partial pixel is dropped.
Bytes Fixture_QoiOfPixels(int width, int height, const Bytes& rgba)
{
    Bytes chunks;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) chunks.insert(chunks.end(), {0xFF, rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
    return Fixture_QoiImage(width, height, chunks);
}

Bytes Fixture_QoiCompressed(int outerWidth, int outerHeight, const Bytes& plain, uint32_t statedSize)
{
    // One percent plus 600 bytes is the headroom bzip2 asks for, so incompressible input still
    // fits: 1000 bytes get 1610. packedSize enters as the capacity and returns as the length used.
    Bytes packed(plain.size() + plain.size() / 100 + 600);
    unsigned int packedSize = static_cast<unsigned int>(packed.size());
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packedSize,
                             const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                             static_cast<unsigned int>(plain.size()), 9, 0, 0);
    // A non-zero statedSize lets a test put a wrong length in the header; 0 means the real one, so
    // a stated zero needs empty input.
    const uint32_t stated = statedSize != 0 ? statedSize : static_cast<uint32_t>(plain.size());
    return QoiWithBody("2zoq", outerWidth, outerHeight, stated, packed.data(), packedSize);
}

Bytes Fixture_Dds(uint32_t width, uint32_t height, uint32_t mipCount, const char* fourCC, uint32_t dxgiFormat,
                  uint32_t payloadBytes)
{
    const bool dx10 = memcmp(fourCC, "DX10", 4) == 0;
    // Four magic bytes plus the 124-byte header make 128; a DX10 header adds 20. Offsets below
    // count from the file start, magic included.
    const size_t header = dx10 ? 148 : 128;
    Bytes out(header + payloadBytes, 0);
    memcpy(out.data(), "DDS ", 4);
    PutU32(&out, 4, 124);
    PutU32(&out, 12, height);
    PutU32(&out, 16, width);
    PutU32(&out, 28, mipCount);
    PutU32(&out, 32, 0x11111111);
    PutU32(&out, 36, 0x22222222);
    PutU32(&out, 76, 32);
    // Flag 4 declares the four-character code at 84 as valid.
    PutU32(&out, 80, 4);
    memcpy(out.data() + 84, fourCC, 4);
    // For other codes this offset is already payload, so dxgiFormat is ignored.
    if (dx10) PutU32(&out, 128, dxgiFormat);
    return out;
}

// Deterministic RGBA in which all channels, alpha included, vary with position. Values wrap at
// 256: at x = 40, y = 0 the first byte is 280 - 256 = 24.
Bytes Fixture_Pattern(int width, int height)
{
    Bytes out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.insert(out.end(), {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 13 + x * 3),
                                   static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(255 - x - y)});
        }
    }
    return out;
}

// Takes over the decoder's buffer, copying and then freeing it, so the caller must not use the
// pointer again. On null, ok is false, the pixels stay empty and the sizes are kept as passed.
Decoded Fixture_Take(uint8_t* pixels, int32_t width, int32_t height)
{
    Decoded d;
    d.width = width;
    d.height = height;
    d.ok = pixels != nullptr;
    if (pixels != nullptr) d.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    Image_FreePixels(pixels);
    return d;
}
