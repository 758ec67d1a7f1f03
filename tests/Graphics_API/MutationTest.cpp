// Every decoder fed damaged copies of a good image: each ends in a clean result or a clean failure.
#include "ImageFixtures.h"

#include "Files/Graphics_API/DDS_Main.h"
#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Graphics_API/QOI_Main.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Damaged copies per decoder: enough to reach headers, tables and the data streams many times.
constexpr int kMutations = 400;

using Decoder = uint8_t* (*)(const Bytes& data, int32_t* width, int32_t* height);

// Picks one of four kinds of damage: 0 cuts the data, 1 overwrites up to eight bytes, 2 flips up
// to eight single bits, and 3 flips bits and then cuts the tail. The input must not be empty,
// because its size is used as a divisor.
Bytes Mutate(const Bytes& good, std::mt19937* random)
{
    Bytes data = good;
    const int kind = (*random)() % 4;
    if (kind == 0) {
        // The new size runs from 0 to one less than the old, so at least one byte is lost and the
        // result may be empty.
        data.resize((*random)() % data.size());
    } else {
        const int flips = 1 + (*random)() % 8;
        for (int i = 0; i < flips; ++i) {
            const size_t at = (*random)() % data.size();
            // Kind 1 may draw the value already there, and two flips can hit the same bit and
            // cancel out, so a copy is not certain to differ.
            data[at] = kind == 1 ? static_cast<uint8_t>((*random)()) : static_cast<uint8_t>(data[at] ^ (1u << ((*random)() % 8)));
        }
        // Removes between nothing and a quarter: 100 bytes lose 0 to 25.
        if (kind == 3) data.resize(data.size() - (*random)() % (data.size() / 4 + 1));
    }
    return data;
}

void RunMutations(const char* name, const Bytes& good, Decoder decode)
{
    // A fixed seed and a new generator for each format make a reported mutation number repeatable,
    // and adding a format does not shift the others.
    std::mt19937 random(12345);
    int failures = 0;
    for (int i = 0; i < kMutations; ++i) {
        const Bytes data = Mutate(good, &random);
        // Starts at 0, which satisfies neither branch below: a failure must write -1 and a success
        // a positive size.
        int32_t w = 0;
        int32_t h = 0;
        uint8_t* p = decode(data, &w, &h);
        if (p == nullptr) {
            ++failures;
            EXPECT_EQ(w, -1) << name << " mutation " << i;
            EXPECT_EQ(h, -1) << name << " mutation " << i;
        } else {
            EXPECT_GT(w, 0) << name << " mutation " << i;
            EXPECT_GT(h, 0) << name << " mutation " << i;
        }
        // Runs for null results too, so the call needs no branch of its own.
        Image_FreePixels(p);
    }
    // The loop must have reached the failure paths, not only harmless bytes.
    EXPECT_GT(failures, kMutations / 10) << name;
}

uint32_t Size(const Bytes& d)
{
    return static_cast<uint32_t>(d.size());
}

}  // namespace

TEST(DecoderMutations, EndInCleanResultsOrFailures)
{
    const Bytes pixels = Fixture_Pattern(24, 16);
    // The lambdas passed here capture nothing, which is what lets them convert to the plain
    // function pointer Decoder.
    RunMutations("PNG", Fixture_EncodeRgbaPng(24, 16, pixels), [](const Bytes& d, int32_t* w, int32_t* h) {
        return ReadPNG_FromMemory(d.data(), Size(d), w, h, false);
    });
    // The colour type and depth stay at their defaults, 8-bit RGBA, so the same pattern fits as
    // samples.
    PngSpec interlaced;
    interlaced.width = 24;
    interlaced.height = 16;
    interlaced.interlaced = true;
    interlaced.samples = pixels;
    RunMutations("interlaced PNG", Fixture_EncodePng(interlaced), [](const Bytes& d, int32_t* w, int32_t* h) {
        return ReadPNG_FromMemory(d.data(), Size(d), w, h, false);
    });
    // RGB needs 24 * 16 * 3 = 1152 samples, taken from the front of the 1536 pattern bytes.
    RunMutations("JPEG", Fixture_EncodeJpeg(24, 16, 3, Bytes(pixels.begin(), pixels.begin() + 24 * 16 * 3), 80),
                 [](const Bytes& d, int32_t* w, int32_t* h) { return ReadJPEG(d.data(), Size(d), w, h); });
    GifSpec gif;
    gif.screenWidth = 12;
    gif.screenHeight = 8;
    gif.left = 2;
    gif.top = 1;
    gif.width = 8;
    gif.height = 6;
    // The 8 x 6 image has 48 indexes, all within the four palette colours before damage.
    for (int i = 0; i < 48; ++i) gif.indexes.push_back(static_cast<uint8_t>(i % 4));
    gif.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    gif.transparentIndex = 2;
    // Bleeding is on, so its pass over the pixels runs on damaged images as well.
    RunMutations("GIF", Fixture_EncodeGif(gif),
                 [](const Bytes& d, int32_t* w, int32_t* h) { return ReadGIF(d.data(), Size(d), w, h, true); });
    const Bytes qoi = Fixture_QoiOfPixels(24, 16, pixels);
    // The plain and the compressed form enter through the same function, which tells them apart
    // itself.
    const auto decodeQoi = [](const Bytes& d, int32_t* w, int32_t* h) { return QOI_Decode(d.data(), Size(d), w, h); };
    RunMutations("QOI", qoi, decodeQoi);
    RunMutations("compressed QOI", Fixture_QoiCompressed(24, 16, qoi), decodeQoi);
    // The payload is exact: 16 x 16 takes 16 blocks or 256 bytes, 8 x 8 takes 64 and 4 x 4 takes
    // 16. A cut therefore leaves it short of its levels.
    RunMutations("DDS", Fixture_Dds(16, 16, 3, "DXT5", 0, 256 + 64 + 16), [](const Bytes& d, int32_t* w, int32_t* h) {
        uint8_t* p = DDS_CopyPayload(d.data(), Size(d));
        int32_t mips = 0;
        int32_t format = 0;
        // The copy gives no size, so the header reader supplies it, and a failure of either is
        // turned into the -1 that RunMutations expects. A payload with a refused header would come
        // out as a pointer with size -1 and fail the test.
        if (p == nullptr || !DDS_ReadHeader(d.data(), Size(d), w, h, &mips, &format)) *w = *h = -1;
        return p;
    });
}

// A header may claim any size; past the largest texture side the decoders refuse before decoding
// (a damaged JPEG of 65407 x 61695 was decoded, from 572 bytes, for minutes into 16 GB).
TEST(DecoderMutations, SizesPastTheLargestTextureSideAreRefused)
{
    struct Case {
        const char* what;
        Bytes image;
    };
    PngSpec wide;
    // Just one past the limit with the other side 1, so the refusal comes from the side and not
    // from the pixel count.
    wide.width = static_cast<int>(kImageMaxSide) + 1;
    wide.height = 1;
    wide.colourType = 0;
    wide.samples.assign(static_cast<size_t>(wide.width), 0x80);
    const Bytes row(static_cast<size_t>(kImageMaxSide + 1) * 3, 0x40);
    const Case cases[] = {
        {"PNG", Fixture_EncodePng(wide)},
        {"JPEG", Fixture_EncodeJpeg(static_cast<int>(kImageMaxSide) + 1, 1, 3, row, 80)},
        {"QOI", Fixture_QoiOfPixels(1, static_cast<int>(kImageMaxSide) + 1, Bytes(static_cast<size_t>(kImageMaxSide + 1) * 4, 7))},
    };
    for (const Case& c : cases) {
        int32_t w = 0;
        int32_t h = 0;
        // The names are compared as std::string because comparing two literals would compare their
        // addresses.
        uint8_t* pixels = c.what == std::string("PNG")    ? ReadPNG_FromMemory(c.image.data(), Size(c.image), &w, &h, false)
                          : c.what == std::string("JPEG") ? ReadJPEG(c.image.data(), Size(c.image), &w, &h)
                                                           : QOI_Decode(c.image.data(), Size(c.image), &w, &h);
        EXPECT_EQ(pixels, nullptr) << c.what;
        EXPECT_EQ(w, -1) << c.what;
        Image_FreePixels(pixels);
    }
    // Both sides of the limit: one past it gives null, while the largest side itself must still be
    // allocated.
    EXPECT_EQ(Image_AllocPixels(kImageMaxSide + 1, 1, false), nullptr);
    uint8_t* largest = Image_AllocPixels(kImageMaxSide, 1, false);
    EXPECT_NE(largest, nullptr);
    Image_FreePixels(largest);
}
