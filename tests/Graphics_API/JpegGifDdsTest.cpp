// JPEG, GIF and DDS: component layouts, placement on the GIF screen, transparency and bleeding, DDS headers.
#include "ImageFixtures.h"

#include "Files/Graphics_API/DDS_Main.h"
#include "Files/Graphics_API/GIF_Main.h"
#include "Files/Graphics_API/JPEG_Main.h"

#include <gtest/gtest.h>

namespace {

// Builds images in memory with the fixture encoders and checks what the JPEG, GIF and DDS readers
// give back for good, cut and altered data. The two decode helpers send their result through
// Fixture_Take, which copies the block and frees it, so a test compares plain byte vectors and an
// empty vector stands for a failed decode. The DDS tests work on the raw payload pointer instead
// and release it with DDS_FreeData. The tests share no state, so their order does not matter.
Bytes Jpeg(const Bytes& data, int32_t* w, int32_t* h)
{
    // The decode needs its own statement: it writes the size that the next line reads, and nesting
    // both calls would leave the order of those arguments open.
    uint8_t* p = ReadJPEG(data.data(), static_cast<uint32_t>(data.size()), w, h);
    return Fixture_Take(p, *w, *h).pixels;
}

// With bleed true, transparent pixels take over a neighbour's colour; the exact-palette tests pass
// false so that such pixels keep their own.
Bytes Gif(const Bytes& data, int32_t* w, int32_t* h, bool bleed)
{
    uint8_t* p = ReadGIF(data.data(), static_cast<uint32_t>(data.size()), w, h, bleed);
    return Fixture_Take(p, *w, *h).pixels;
}

// Works on its own copy. The size must not exceed the data, since resize would then pad with
// zeros: the DDS cases cut 128 bytes to 127 and 148 to 140.
Bytes Cut(Bytes data, size_t size)
{
    data.resize(size);
    return data;
}

Bytes Samples(int width, int height, int components)
{
    Bytes out;
    // Mixes the sample position with the pixel number and keeps the low byte: with 3 components,
    // sample 4 is 148 ^ 1 = 149. The same arguments give the same samples on each call.
    for (int i = 0; i < width * height * components; ++i) out.push_back(static_cast<uint8_t>((i * 37) ^ (i / components)));
    return out;
}

}  // namespace

TEST(JpegDecode, GreyRgbAndCmykMatchTheLibrarysOwnDecode)
{
    for (int components : {1, 3, 4}) {
        const Bytes jpeg = Fixture_EncodeJpeg(19, 11, components, Samples(19, 11, components), 90);
        int refW = 0;
        int refH = 0;
        // JPEG loses detail, so the samples put in cannot be the expected result; the library's
        // own decode of the same bytes is.
        const Bytes expected = Fixture_DecodeJpegReference(jpeg, &refW, &refH);
        int32_t w = 0;
        int32_t h = 0;
        const Bytes got = Jpeg(jpeg, &w, &h);
        EXPECT_EQ(w, 19) << components;
        EXPECT_EQ(h, 11) << components;
        EXPECT_EQ(got, expected) << components;
        // Fresh variables, so the header check cannot pass on the size the full decode left
        // behind.
        int32_t hw = 0;
        int32_t hh = 0;
        EXPECT_TRUE(JPEG_ReadHeader(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &hw, &hh));
        EXPECT_EQ(hw, 19);
        EXPECT_EQ(hh, 11);
    }
}

TEST(JpegDecode, CutOrBrokenDataFailsInsteadOfEndingTheProcess)
{
    const Bytes jpeg = Fixture_EncodeJpeg(32, 32, 3, Samples(32, 32, 3), 75);
    // The end marker alone missing still gives the whole image.
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_FALSE(Jpeg(Bytes(jpeg.begin(), jpeg.end() - 2), &w, &h).empty());
    Bytes badMarker = jpeg;
    badMarker[3] = 0xC3;  // a lossless frame in place of the first segment
    // The cases are half of the stream, its first 20 bytes, a start marker followed by a lone
    // 0xFF, and the changed first segment.
    const Bytes cases[] = {Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), Bytes(jpeg.begin(), jpeg.begin() + 20),
                           Bytes({0xFF, 0xD8, 0xFF}), badMarker};
    for (const Bytes& data : cases) {
        EXPECT_TRUE(Jpeg(data, &w, &h).empty()) << data.size();
        EXPECT_EQ(w, -1);
    }
    // The first 20 bytes end before the frame header, which is where a JPEG states its size.
    EXPECT_FALSE(JPEG_ReadHeader(jpeg.data(), 20, &w, &h));
}

TEST(GifDecode, FirstImagePlacedOnTheScreenWithTransparency)
{
    GifSpec s;
    s.screenWidth = 4;
    s.screenHeight = 3;
    s.left = 1;
    s.top = 1;
    s.width = 2;
    s.height = 2;
    // Row by row: indexes 0 and 1 on top, 2 and 3 below, each used once so that a swapped position
    // shows.
    s.indexes = {0, 1, 2, 3};
    s.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    s.transparentIndex = 3;
    int32_t w = 0;
    int32_t h = 0;
    const Bytes got = Gif(Fixture_EncodeGif(s), &w, &h, false);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    // Screen pixels the image does not cover stay four zero bytes, colour and alpha alike.
    Bytes expected(4 * 3 * 4, 0);
    // Index 3 is transparent but keeps its palette colour; only its alpha becomes 0.
    const uint8_t placed[4][4] = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {100, 110, 120, 0}};
    // Pixel i lands at row 1 + i / 2 and column 1 + i % 2: pixel 3 goes to row 2, column 2, byte
    // (2 * 4 + 2) * 4 = 40.
    for (int i = 0; i < 4; ++i) std::copy(placed[i], placed[i] + 4, expected.begin() + ((1 + i / 2) * 4 + 1 + i % 2) * 4);
    EXPECT_EQ(got, expected);
    // The image's own table wins over none on the screen; no control block means fully opaque.
    s.localMap = true;
    s.transparentIndex = -1;
    const Bytes local = Gif(Fixture_EncodeGif(s), &w, &h, false);
    // The same pixel at byte 40, formerly transparent, now has alpha 255.
    EXPECT_EQ(local[(2 * 4 + 2) * 4 + 3], 255);
    EXPECT_EQ(local[(2 * 4 + 2) * 4], 100);
}

TEST(GifDecode, ImagesPastTheScreenAreClippedAndIndexesClamped)
{
    GifSpec s;
    s.screenWidth = 2;
    s.screenHeight = 2;
    s.left = 1;
    s.top = 0;
    s.width = 3;
    s.height = 3;
    // Placed at column 1 of a 2-wide screen, only the image's first column is visible, and its
    // third row falls below. That leaves index 1 above index 3.
    s.indexes = {1, 1, 1, 3, 3, 3, 1, 1, 1};
    s.palette = {1, 1, 1, 2, 2, 2};  // two colours: index 3 is past the table
    int32_t w = 0;
    int32_t h = 0;
    const Bytes got = Gif(Fixture_EncodeGif(s), &w, &h, false);
    ASSERT_EQ(w, 2);
    // Index 3 is clamped to the last colour, entry 1, so both visible pixels are 2, 2, 2.
    const Bytes expected = {0, 0, 0, 0, 2, 2, 2, 255, 0, 0, 0, 0, 2, 2, 2, 255};
    EXPECT_EQ(got, expected);
}

TEST(GifDecode, BleedingGivesTransparentPixelsTheirNeighboursColour)
{
    GifSpec s;
    s.screenWidth = s.width = 3;
    s.screenHeight = s.height = 1;
    s.indexes = {0, 1, 0};
    s.palette = {0, 0, 0, 100, 50, 10};
    s.transparentIndex = 0;
    int32_t w = 0;
    int32_t h = 0;
    const Bytes got = Gif(Fixture_EncodeGif(s), &w, &h, true);
    // The outer pixels take the middle one's colour while their alpha stays 0.
    EXPECT_EQ(got, Bytes({100, 50, 10, 0, 100, 50, 10, 255, 100, 50, 10, 0}));
    // With no opaque pixel to borrow from, the row keeps the black of palette entry 0.
    s.indexes = {0, 0, 0};
    EXPECT_EQ(Gif(Fixture_EncodeGif(s), &w, &h, true), Bytes(12, 0));
}

TEST(GifDecode, HeaderAndFailures)
{
    GifSpec s;
    s.screenWidth = 7;
    s.screenHeight = 5;
    s.indexes = {0};
    s.palette = {1, 2, 3, 4, 5, 6};
    const Bytes gif = Fixture_EncodeGif(s);
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_TRUE(GIF_ReadHeader(gif.data(), static_cast<uint32_t>(gif.size()), &w, &h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    // The screen and nothing after it: no image fails.
    const Bytes noImage(gif.begin(), gif.begin() + 13 + 6);
    // noImage keeps the 13 bytes of signature and screen descriptor plus two palette colours of 3
    // bytes. The others stop inside the screen descriptor and right after the signature.
    const Bytes cases[] = {noImage, Bytes(gif.begin(), gif.begin() + 8), Bytes({'G', 'I', 'F', '8', '9', 'a'})};
    for (const Bytes& data : cases) {
        EXPECT_TRUE(Gif(data, &w, &h, true).empty()) << data.size();
        EXPECT_EQ(w, -1);
    }
}

TEST(DdsHeader, FormatsAndRefusals)
{
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        // Compared for accepted headers only, so the refused cases leave it at 0.
        int32_t format;
    };
    // 8 x 8 with 2 levels: 4 blocks + 1 block of 16 bytes.
    const Case cases[] = {
        {"DXT5", Fixture_Dds(8, 8, 2, "DXT5", 0, 80), true, 5},
        {"DX10 BC7", Fixture_Dds(8, 8, 2, "DX10", 98, 80), true, 16},
        {"no mips counts as one level", Fixture_Dds(8, 8, 0, "DXT5", 0, 64), true, 5},
        {"payload short of the levels", Fixture_Dds(8, 8, 2, "DXT5", 0, 79), false, 0},
        {"DX10 of another format", Fixture_Dds(8, 8, 1, "DX10", 28, 64), false, 0},
        {"FourCC of all ones", Fixture_Dds(8, 8, 1, "\xFF\xFF\xFF\xFF", 0, 64), false, 0},
        {"DXT1", Fixture_Dds(8, 8, 1, "DXT1", 0, 64), false, 0},
        {"zero width", Fixture_Dds(0, 8, 1, "DXT5", 0, 64), false, 0},
        {"huge mip count", Fixture_Dds(4, 4, 0x7FFFFFFF, "DXT5", 0, 64), false, 0},
        {"header cut", Cut(Fixture_Dds(8, 8, 1, "DXT5", 0, 0), 127), false, 0},
        {"DX10 extension cut", Cut(Fixture_Dds(8, 8, 1, "DX10", 98, 0), 140), false, 0},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0, mips = 0, format = 0;
        uint32_t r0 = 0, r1 = 0;
        EXPECT_EQ(DDS_ReadHeader(c.data.data(), static_cast<uint32_t>(c.data.size()), &w, &h, &mips, &format, &r0, &r1), c.ok)
            << c.name;
        // The copy has to accept and refuse exactly the same data as the header reader.
        uint8_t* payload = DDS_CopyPayload(c.data.data(), static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(payload != nullptr, c.ok) << c.name;
        // Also runs with null, for each refused case.
        DDS_FreeData(payload);
        if (!c.ok) continue;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ(w, 8);
        EXPECT_EQ(r0, 0x11111111u);
        EXPECT_EQ(r1, 0x22222222u);
    }
    // One 4 x 4 level is a single 16-byte block. Marking its last byte shows that the copy starts
    // right after the header and reaches the end.
    Bytes marked = Fixture_Dds(4, 4, 1, "DXT5", 0, 16);
    marked.back() = 0xAB;
    uint8_t* payload = DDS_CopyPayload(marked.data(), static_cast<uint32_t>(marked.size()));
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload[15], 0xAB);
    EXPECT_EQ(DDS_PayloadBytes(marked.data(), static_cast<uint32_t>(marked.size())), 16u);
    DDS_FreeData(payload);
}
