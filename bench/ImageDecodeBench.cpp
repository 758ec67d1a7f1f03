// Image decoding against the libraries' own read loops: a 2048 x 2048 RGBA PNG and a 2048 x 2048 RGB JPEG.
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Graphics_API/ImageFixtures.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// A texture page's usual size.
constexpr int kSide = 2048;
// A usual JPEG quality for textures and photos.
constexpr int kJpegQuality = 90;

// Smooth gradients with some noise: compresses like real art, not like flat colour or pure noise.
Bytes Pixels(int channels)
{
    Bytes out(static_cast<size_t>(kSide) * kSide * channels);
    // The fixed seed gives the same noise, and so the same image, on each run.
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &out[(static_cast<size_t>(y) * kSide + x) * channels];
            // The top four bits add 0 to 15 to a ramp that reaches 255. At the right edge the sum
            // can wrap: 255 + 15 = 270 is stored as 14.
            p[0] = static_cast<uint8_t>(x / 8 + (noise >> 28));
            p[1] = static_cast<uint8_t>(y / 8);
            p[2] = static_cast<uint8_t>((x + y) / 16);
            // x ^ y stays below 2048, so alpha runs from 255 down to 255 - 31 = 224.
            if (channels == 4) p[3] = static_cast<uint8_t>(255 - (x ^ y) / 64);
        }
    }
    return out;
}

const Bytes& Png()
{
    // Encoded once and kept, so both PNG benchmarks decode the same bytes. They call this before
    // their loops, which leaves the encoding out of the timing.
    static const Bytes png = [] {
        const Bytes pixels = Pixels(4);
        uint32_t size = 0;
        uint8_t* encoded = PNG_EncodeToMemory(pixels.data(), kSide, kSide, &size);
        // The bytes are copied out so that the encoder's own block can be released straight away.
        Bytes out(encoded, encoded + size);
        Image_FreePixels(encoded);
        return out;
    }();
    return png;
}

const Bytes& Jpeg()
{
    static const Bytes jpeg = Fixture_EncodeJpeg(kSide, kSide, 3, Pixels(3), kJpegQuality);
    return jpeg;
}

void BM_ReadPNG_FromMemory(benchmark::State& state)
{
    const Bytes& png = Png();
    for (auto _ : state) {
        int32_t w = 0;
        int32_t h = 0;
        uint8_t* pixels = ReadPNG_FromMemory(png.data(), static_cast<uint32_t>(png.size()), &w, &h, false);
        benchmark::DoNotOptimize(pixels);
        // Freed inside the loop, so the timing covers the release as well as the decode, as it
        // does in the anchor.
        PNG_FreePixels(pixels);
    }
}
BENCHMARK(BM_ReadPNG_FromMemory)->Unit(benchmark::kMillisecond);

// The read position in an encoded image held in memory; the bytes belong to someone else.
struct MemoryReader {
    const uint8_t* data;
    size_t at;
};

// libpng calls this whenever it needs the next length bytes. The reader comes back through the
// pointer given to png_set_read_fn, and moving its offset makes the next call continue where this
// one stopped.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    memcpy(out, r->data + r->at, length);
    r->at += length;
}

// libpng's own loop: read the information, one block of rows, read the image.
void BM_ReadPNG_FromMemory_Anchor(benchmark::State& state)
{
    const Bytes& png = Png();
    for (auto _ : state) {
        // Made anew in each iteration so that reading starts at offset 0. libpng keeps only its
        // address, so it must outlive the read struct.
        MemoryReader reader = {png.data(), 0};
        png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(p);
        png_set_read_fn(p, &reader, ReadFromMemory);
        png_read_info(p, info);
        // Brings the row size up to date before it is asked for. For 8-bit RGBA a row is 2048 * 4
        // = 8,192 bytes, and the whole block 16,777,216.
        png_read_update_info(p, info);
        const size_t rowBytes = png_get_rowbytes(p, info);
        const png_uint_32 height = png_get_image_height(p, info);
        auto* pixels = static_cast<uint8_t*>(malloc(rowBytes * height));
        std::vector<png_bytep> rows(height);
        // png_read_image wants one pointer per row; pointing them into one block leaves the image
        // contiguous.
        for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels + i * rowBytes;
        png_read_image(p, rows.data());
        png_destroy_read_struct(&p, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
}
BENCHMARK(BM_ReadPNG_FromMemory_Anchor)->Unit(benchmark::kMillisecond);

void BM_ReadJPEG(benchmark::State& state)
{
    const Bytes& jpeg = Jpeg();
    for (auto _ : state) {
        int32_t w = 0;
        int32_t h = 0;
        uint8_t* pixels = ReadJPEG(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &w, &h);
        benchmark::DoNotOptimize(pixels);
        JPEG_FreePixels(pixels);
    }
}
BENCHMARK(BM_ReadJPEG)->Unit(benchmark::kMillisecond);

// libjpeg-turbo's own scanline loop from its memory source, into an RGB block.
void BM_ReadJPEG_Anchor(benchmark::State& state)
{
    const Bytes& jpeg = Jpeg();
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr error;
        // The error manager has to be in place before the decompressor is created, since creation
        // can already report errors.
        d.err = jpeg_std_error(&error);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, jpeg.data(), jpeg.size());
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        // The output size is read after jpeg_start_decompress, which settles it. For RGB a row is
        // 2048 * 3 = 6,144 bytes.
        const size_t rowBytes = static_cast<size_t>(d.output_width) * d.output_components;
        auto* pixels = static_cast<uint8_t*>(malloc(rowBytes * d.output_height));
        while (d.output_scanline < d.output_height) {
            // jpeg_read_scanlines advances output_scanline, which both picks the next row and ends
            // the loop.
            JSAMPROW row = pixels + d.output_scanline * rowBytes;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
}
BENCHMARK(BM_ReadJPEG_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
