// Rows of the image decoders: PNG, JPEG, GIF, QOI and DDS, each over images the tests' encoders write.
#include "MutationReaders.h"

#include "Graphics_API/ImageFixtures.h"

#include "Files/Graphics_API/DDS_Main.h"
#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Graphics_API/QOI_Main.h"

namespace {

// Corpus images are small: the damage reaches every table and row many times over.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

// The readers take a 32-bit length, so a size of 4 GB or more would wrap here; the corpus inputs
// are a few kilobytes at most.
uint32_t Size(size_t size)
{
    return static_cast<uint32_t>(size);
}

// A decoder's result: with pixels the size it reports must be a real one.
bool Check(uint8_t* pixels, int32_t width, int32_t height)
{
    // A refusal may leave the size at zero, so the size is judged only when pixels came back.
    if (pixels != nullptr && (width <= 0 || height <= 0)) MutationWatch_Report("decoder gave pixels of no size");
    // The pixels are gone after this, so a caller may use only the returned answer, which compares
    // the pointer and never reads through it.
    Image_FreePixels(pixels);
    return pixels != nullptr;
}

}  // namespace

std::vector<MutationBytes> MutationCorpus_Png()
{
    const Bytes pixels = Fixture_Pattern(kWidth, kHeight);
    PngSpec interlaced;
    interlaced.width = kWidth;
    interlaced.height = kHeight;
    interlaced.interlaced = true;
    interlaced.samples = pixels;
    PngSpec palette;
    palette.width = 8;
    palette.height = 4;
    palette.colourType = 3;
    palette.bitDepth = 4;
    // Eight pixels of 4 bits make 4 bytes a row, over 4 rows. Each 0x12 byte holds indexes 1 and
    // 2, both inside the three-colour palette below.
    palette.samples.assign(4 * 4, 0x12);
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.transparency = {128};
    PngSpec grey16;
    grey16.width = 4;
    grey16.height = 4;
    grey16.colourType = 0;
    grey16.bitDepth = 16;
    // Two bytes a sample: 4 * 4 * 2 = 32 bytes, each sample 0x8080.
    grey16.samples.assign(4 * 4 * 2, 0x80);
    return {Fixture_EncodeRgbaPng(kWidth, kHeight, pixels), Fixture_EncodePng(interlaced), Fixture_EncodePng(palette),
            Fixture_EncodePng(grey16)};
}

bool MutationFeed_Png(const uint8_t* data, size_t size)
{
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* pixels = ReadPNG_FromMemory(data, Size(size), &w, &h, false);
    const bool decoded = Check(pixels, w, h);
    // The header reader gets the same bytes even when the decode was refused. It comes after Check
    // because it writes to the same w and h.
    PNG_ReadHeader(data, Size(size), &w, &h);
    return decoded;
}

std::vector<MutationBytes> MutationCorpus_Jpeg()
{
    const Bytes pixels = Fixture_Pattern(kWidth, kHeight);
    // The first 24 * 16 * 3 = 1152 bytes are taken as they lie, not pixel by pixel without alpha:
    // only the byte count has to fit three channels.
    const Bytes rgb(pixels.begin(), pixels.begin() + kWidth * kHeight * 3);
    const Bytes grey(pixels.begin(), pixels.begin() + kWidth * kHeight);
    return {Fixture_EncodeJpeg(kWidth, kHeight, 3, rgb, 80), Fixture_EncodeJpeg(kWidth, kHeight, 1, grey, 60),
            Fixture_EncodeJpeg(kWidth, kHeight, 4, pixels, 90)};
}

bool MutationFeed_Jpeg(const uint8_t* data, size_t size)
{
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* pixels = ReadJPEG(data, Size(size), &w, &h);
    const bool decoded = Check(pixels, w, h);
    JPEG_ReadHeader(data, Size(size), &w, &h);
    return decoded;
}

std::vector<MutationBytes> MutationCorpus_Gif()
{
    GifSpec gif;
    gif.screenWidth = 12;
    gif.screenHeight = 8;
    gif.left = 2;
    gif.top = 1;
    gif.width = 8;
    gif.height = 6;
    // 48 is the frame's 8 * 6 pixels, and i % 4 stays within the four colours of the palette
    // below.
    for (int i = 0; i < 48; ++i) gif.indexes.push_back(static_cast<uint8_t>(i % 4));
    gif.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    gif.transparentIndex = 2;
    GifSpec local = gif;
    local.localMap = true;
    // No pixel has index -1, while index 2 above matches every fourth one.
    local.transparentIndex = -1;
    return {Fixture_EncodeGif(gif), Fixture_EncodeGif(local)};
}

bool MutationFeed_Gif(const uint8_t* data, size_t size)
{
    int32_t w = 0;
    int32_t h = 0;
    bool decoded = false;
    for (bool bleed : {true, false}) {
        uint8_t* pixels = ReadGIF(data, Size(size), &w, &h, bleed);
        // The second pass overwrites the first, so the row's answer is the one with bleed off.
        decoded = Check(pixels, w, h);
    }
    return decoded;
}

std::vector<MutationBytes> MutationCorpus_Qoi()
{
    const Bytes pixels = Fixture_Pattern(kWidth, kHeight);
    const Bytes plain = Fixture_QoiOfPixels(kWidth, kHeight, pixels);
    // The compressed form is made from the finished plain file, not from the pixels.
    return {plain, Fixture_QoiCompressed(kWidth, kHeight, plain)};
}

bool MutationFeed_Qoi(const uint8_t* data, size_t size)
{
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* pixels = QOI_Decode(data, Size(size), &w, &h);
    const bool decoded = Check(pixels, w, h);
    QOI_ReadHeader(data, Size(size), &w, &h);
    return decoded;
}

std::vector<MutationBytes> MutationCorpus_Dds()
{
    // The two block formats the reader takes: BC3 (DXT5) and BC7 behind a DX10 header.
    constexpr uint32_t kDxgiBC7 = 98;
    // Both formats store 16 bytes per 4x4 block, so the levels of a 16x16 image take 256 (16
    // blocks), 64 (4) and 16 (1) bytes.
    return {Fixture_Dds(16, 16, 3, "DXT5", 0, 256 + 64 + 16), Fixture_Dds(8, 8, 1, "DXT5", 0, 64),
            Fixture_Dds(16, 16, 2, "DX10", kDxgiBC7, 256 + 64)};
}

bool MutationFeed_Dds(const uint8_t* data, size_t size)
{
    int32_t w = 0;
    int32_t h = 0;
    int32_t mips = 0;
    int32_t format = 0;
    const bool header = DDS_ReadHeader(data, Size(size), &w, &h, &mips, &format);
    DDS_PayloadBytes(data, Size(size));
    // The payload calls run whatever the header reader said; the copy is released at once, and
    // only the header's answer counts.
    DDS_FreeData(DDS_CopyPayload(data, Size(size)));
    return header;
}
