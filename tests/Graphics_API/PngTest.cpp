// PNG decoding of every colour type the runner meets, the texture scale and writing.
#include "ImageFixtures.h"

#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Encodes small PNGs, decodes them from memory and compares the RGBA bytes, then checks the
// texture scale, the in-place halving and writing to disk. Decoding goes through one helper that
// hands the block to Fixture_Take, so a failure shows as ok being false with both sizes -1. The
// texture scale is state shared by the whole process, so the test that sets it must also reset it.
// The write tests run on a fixture whose m_save folder is where the relative file names end up.
Decoded DecodePng(const Bytes& png, bool allowScale = false)
{
    int32_t width = -1;
    int32_t height = -1;
    uint8_t* p = ReadPNG_FromMemory(png.data(), static_cast<uint32_t>(png.size()), &width, &height, allowScale);
    return Fixture_Take(p, width, height);
}

// The images in the table are one row high, so expected holds width * 4 bytes.
struct PngCase {
    const char* name;
    PngSpec spec;
    Bytes expected;  // RGBA
};

}  // namespace

TEST(PngDecode, EveryColourTypeBecomesRgba)
{
    PngSpec palette;
    palette.width = 3;
    palette.colourType = 3;
    palette.samples = {0, 1, 2};
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Two alphas for three colours: an entry past the end of the list counts as opaque, so blue
    // gets 255.
    palette.transparency = {0, 128};
    PngSpec paletteOpaque = palette;
    paletteOpaque.transparency.clear();
    PngSpec grey;
    grey.width = 2;
    grey.colourType = 0;
    grey.samples = {10, 200};
    PngSpec grey2bit = grey;
    grey2bit.bitDepth = 2;
    // The first pixel sits in the highest bits: 0x1B is 00 01 10 11. Scaling 0..3 to a full byte
    // multiplies by 255 / 3 = 85.
    grey2bit.samples = {0x1B};  // 0, 1, 2, 3 -> 0, 85, 170, 255
    grey2bit.width = 4;
    PngSpec greyAlpha;
    greyAlpha.width = 1;
    greyAlpha.colourType = 4;
    greyAlpha.samples = {60, 70};
    PngSpec rgb16;
    rgb16.width = 1;
    rgb16.colourType = 2;
    rgb16.bitDepth = 16;
    // Big-endian samples 0x1234, 0xABCD and 0xFF00; the decoder keeps the high byte of each.
    rgb16.samples = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00};
    PngSpec rgba;
    rgba.width = 1;
    rgba.samples = {1, 2, 3, 4};
    const PngCase cases[] = {
        {"palette with tRNS", palette, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}},
        {"palette without tRNS", paletteOpaque, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
        {"grey", grey, {10, 10, 10, 255, 200, 200, 200, 255}},
        {"2-bit grey", grey2bit, {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"grey and alpha", greyAlpha, {60, 60, 60, 70}},
        {"16-bit RGB", rgb16, {0x12, 0xAB, 0xFF, 255}},
        {"RGBA", rgba, {1, 2, 3, 4}},
    };
    for (const PngCase& c : cases) {
        const Decoded d = DecodePng(Fixture_EncodePng(c.spec));
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.width, c.spec.width) << c.name;
        EXPECT_EQ(d.height, 1) << c.name;
        EXPECT_EQ(d.pixels, c.expected) << c.name;
    }
}

TEST(PngDecode, InterlacedImageMatchesItsPixels)
{
    // Neither 13 nor 9 is a multiple of 8, so the interlace passes also meet partly filled 8 x 8
    // blocks at the edges.
    const Bytes pixels = Fixture_Pattern(13, 9);
    PngSpec s;
    s.width = 13;
    s.height = 9;
    s.interlaced = true;
    s.samples = pixels;
    const Decoded d = DecodePng(Fixture_EncodePng(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, pixels);
}

TEST(PngDecode, EachCallHasItsOwnState)
{
    // A state left over from an earlier image once handed that image out again.
    const Bytes a = Fixture_EncodeRgbaPng(1, 1, {1, 1, 1, 1});
    // Differs from the first image in size and colour, so anything carried over would show.
    const Bytes b = Fixture_EncodeRgbaPng(2, 1, {2, 2, 2, 2, 3, 3, 3, 3});
    EXPECT_EQ(DecodePng(a).pixels, Bytes({1, 1, 1, 1}));
    const Decoded second = DecodePng(b);
    EXPECT_EQ(second.width, 2);
    EXPECT_EQ(second.pixels, Bytes({2, 2, 2, 2, 3, 3, 3, 3}));
}

TEST(PngDecode, FailuresGiveNullAndMinusOne)
{
    const Bytes good = Fixture_EncodeRgbaPng(4, 4, Fixture_Pattern(4, 4));
    Bytes badSignature = good;
    badSignature[1] = 'X';
    // The cases are no data, the 8-byte signature alone, a file without its last 30 bytes (the
    // 12-byte end chunk and 18 bytes before it), and a wrong signature.
    const Bytes cases[] = {Bytes(), Bytes(good.begin(), good.begin() + 8), Bytes(good.begin(), good.end() - 30),
                           badSignature};
    for (const Bytes& data : cases) {
        const Decoded d = DecodePng(data);
        EXPECT_FALSE(d.ok) << data.size();
        EXPECT_EQ(d.width, -1);
        EXPECT_EQ(d.height, -1);
    }
    int32_t w = 0;
    int32_t h = 0;
    // This success leaves 4 in both sizes, so the -1 checked at the end must come from the failing
    // call.
    EXPECT_TRUE(PNG_ReadHeader(good.data(), static_cast<uint32_t>(good.size()), &w, &h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_FALSE(PNG_ReadHeader(badSignature.data(), static_cast<uint32_t>(badSignature.size()), &w, &h));
    EXPECT_EQ(w, -1);
}

TEST(PngDecode, TextureScaleHalvesWhileBothSidesAllow)
{
    // Scale 4 means two halvings here: 256 becomes 128 and then 64.
    Image_SetTextureScale(4);
    const Decoded big = DecodePng(Fixture_EncodeRgbaPng(256, 256, Bytes(256 * 256 * 4, 77)), true);
    // A width of 1 cannot be halved, so the height stays at 300 too instead of changing the
    // proportions.
    const Decoded thin = DecodePng(Fixture_EncodeRgbaPng(1, 300, Bytes(300 * 4, 9)), true);
    const Decoded unscaled = DecodePng(Fixture_EncodeRgbaPng(256, 256, Bytes(256 * 256 * 4, 77)), false);
    // Put back before the checks, so that later tests decode unscaled whatever the outcome here.
    Image_ResetForTests();
    EXPECT_EQ(big.width, 64);
    EXPECT_EQ(big.height, 64);
    // Averaging equal bytes changes nothing: (4 * 77) >> 2 is 77.
    EXPECT_EQ(big.pixels, Bytes(64 * 64 * 4, 77));
    EXPECT_EQ(thin.width, 1);
    EXPECT_EQ(thin.height, 300);
    EXPECT_EQ(unscaled.width, 256);
}

TEST(ImageHalving, BoxAveragesTwoByTwoAndDropsTheOddEdge)
{
    // 5 x 3: the last column and row are dropped; each channel is (sum of four) >> 2.
    Bytes pixels = Fixture_Pattern(5, 3);
    // Halving writes over its input, so the sums below need this copy.
    const Bytes source = pixels;
    Image_HalveInPlace(pixels.data(), 5, 3);
    // A 5-wide source steps 2.5 pixels per output pixel: output x reads from floor(x * 2.5).
    const int sourceX[2] = {0, 2};
    for (int x = 0; x < 2; ++x) {
        for (int c = 0; c < 4; ++c) {
            // The four samples are this pixel, its right neighbour 4 bytes on, and the two below
            // them 5 * 4 = 20 bytes further. For x = 1 and c = 0 those are bytes 8, 12, 28 and 32.
            const int s0 = sourceX[x] * 4 + c;
            const int sum = source[s0] + source[s0 + 4] + source[5 * 4 + s0] + source[5 * 4 + s0 + 4];
            EXPECT_EQ(pixels[x * 4 + c], sum >> 2) << x << " " << c;
        }
    }
}

// Adds nothing to the base fixture; it only gives these tests their own suite name.
class PngWrite : public FileAreaTest {};

TEST_F(PngWrite, RoundTripsThroughTheSaveArea)
{
    const Bytes pixels = Fixture_Pattern(17, 5);
    ASSERT_TRUE(write_png_file("shot.png", pixels.data(), 17, 5));
    // Written under a bare name and read back below m_save, which also shows where the writer puts
    // it.
    const std::string file = ScratchFolder::ReadFile(m_save / "shot.png");
    const Decoded d = DecodePng(Bytes(file.begin(), file.end()));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 17);
    EXPECT_EQ(d.pixels, pixels);
}

TEST_F(PngWrite, FailedWritesAreFalse)
{
    // Exactly 2 x 2 RGBA pixels, so the first write can fail only because of its target.
    const Bytes pixels(16, 200);
    // A folder stands where the file would go: the write cannot replace it.
    ASSERT_TRUE(CreateDirectoryA((m_save / "taken.png").c_str(), nullptr));
    EXPECT_FALSE(write_png_file("taken.png", pixels.data(), 2, 2));
    EXPECT_FALSE(write_png_file("empty.png", pixels.data(), 0, 2));
    EXPECT_FALSE(write_png_file("null.png", nullptr, 2, 2));
    // A refused size must not leave an empty file behind.
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "empty.png"));
}
