// The engine's QOI variant: every chunk kind, runs and short streams, and the bzip2-compressed form.
#include "ImageFixtures.h"

#include "Files/Graphics_API/QOI_Main.h"

#include <gtest/gtest.h>

namespace {

Decoded Decode(const Bytes& data)
{
    int32_t width = -1;
    int32_t height = -1;
    uint8_t* p = QOI_Decode(data.data(), static_cast<uint32_t>(data.size()), &width, &height);
    return Fixture_Take(p, width, height);
}

struct ChunkCase {
    const char* name;
    int width;
    Bytes chunks;
    Bytes expected;
};

}  // namespace

TEST(QoiDecode, ChunkKinds)
{
    const ChunkCase cases[] = {
        {"short run 1 writes two opaque black pixels", 2, {0x41}, {0, 0, 0, 255, 0, 0, 0, 255}},
        {"small difference -1 on each colour", 1, {0xBF}, {255, 255, 255, 255}},
        {"small difference +1, 0, -2", 1, {0x80 | (1 << 4) | (0 << 2) | 2}, {1, 0, 254, 255}},
        {"medium difference", 1, {0xC0 | 17, 0x7F}, {0xF1, 7, 0xFF, 255}},
        {"large difference with alpha", 1, {0xE0 | 0x1, 0x20, 0x21}, {2, 8, 1, 0}},
        {"colour chunk, red and alpha only", 1, {0xF9, 9, 99}, {9, 0, 0, 99}},
        {"index takes the table's pixel", 3, {0xFF, 1, 2, 3, 4, 0xF4, 50, (1 ^ 2 ^ 3 ^ 4) & 63},
         {1, 2, 3, 4, 1, 50, 3, 4, 1, 2, 3, 4}},
        {"an untouched index slot is zero", 1, {0x05}, {0, 0, 0, 0}},
        {"long run counts from 32", 35, {0xF8, 7, 0x60, 0x01}, Bytes()},
    };
    for (const ChunkCase& c : cases) {
        const Decoded d = Decode(Fixture_QoiImage(c.width, 1, c.chunks));
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.width, c.width) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(d.pixels, c.expected) << c.name;
        }
    }
    // The colour chunk writes one pixel and the long run 1 + 33 more: 35 pixels of red 7.
    const Decoded run = Decode(Fixture_QoiImage(35, 1, {0xF8, 7, 0x60, 0x01}));
    for (int i = 0; i < 35; ++i) EXPECT_EQ(run.pixels[i * 4], 7) << i;
}

TEST(QoiDecode, RunsStopAtTheLastPixelAndShortStreamsFail)
{
    // A long run of 8223 pixels into a 3-pixel image: cut to what is left.
    const Decoded cut = Decode(Fixture_QoiImage(3, 1, {0x7F, 0xFF}));
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.pixels, Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    const Bytes shortStreams[] = {
        Fixture_QoiImage(2, 2, {0x41}),     // two of four pixels
        Fixture_QoiImage(1, 1, {}),         // nothing at all
        Fixture_QoiImage(1, 1, {0x60}),     // long run without its byte
        Fixture_QoiImage(1, 1, {0xE0, 1}),  // large difference one byte short
        Fixture_QoiImage(1, 1, {0xFF, 1, 2}),
    };
    for (const Bytes& data : shortStreams) {
        const Decoded d = Decode(data);
        EXPECT_FALSE(d.ok) << data.size();
        EXPECT_EQ(d.width, -1);
    }
}

TEST(QoiDecode, HeaderNeedsTwelveBytesAndAMagic)
{
    const Bytes image = Fixture_QoiImage(300, 2, {});
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_TRUE(QOI_ReadHeader(image.data(), 12, &w, &h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(QOI_ReadHeader(image.data(), 11, &w, &h));
    EXPECT_EQ(w, -1);
    Bytes wrong = image;
    wrong[0] = 'x';
    EXPECT_FALSE(QOI_ReadHeader(wrong.data(), 12, &w, &h));
    EXPECT_FALSE(Decode(Bytes(image.begin(), image.begin() + 11)).ok);
    EXPECT_FALSE(Decode(Fixture_QoiImage(0, 5, {0x41})).ok);
}

TEST(QoiDecode, CompressedForm)
{
    const Bytes pixels = Fixture_Pattern(6, 4);
    const Bytes plain = Fixture_QoiOfPixels(6, 4, pixels);
    const Decoded d = Decode(Fixture_QoiCompressed(6, 4, plain));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.height, 4);
    EXPECT_EQ(d.pixels, pixels);
    // An inner image smaller than the outer one decodes at its own size.
    const Decoded smaller = Decode(Fixture_QoiCompressed(8, 8, plain));
    ASSERT_TRUE(smaller.ok);
    EXPECT_EQ(smaller.width, 6);
    const Bytes refused[] = {
        Fixture_QoiCompressed(5, 4, plain),                   // inner wider than the outer image
        Fixture_QoiCompressed(6, 4, plain, 0xFFFFFFF0u),      // a 4 GB block stated for a small image
        Fixture_QoiCompressed(6, 4, plain, 11),               // smaller than a header
        Fixture_QoiCompressed(6, 4, plain, static_cast<uint32_t>(plain.size() - 1)),  // does not fit
        Fixture_QoiCompressed(6, 4, Fixture_QoiImage(0, 4, {})),                      // empty inner image
        Fixture_QoiCompressed(6, 4, Bytes(40, 'z')),          // no inner magic
    };
    for (const Bytes& data : refused) EXPECT_FALSE(Decode(data).ok);
    const Bytes good = Fixture_QoiCompressed(6, 4, plain);
    EXPECT_FALSE(Decode(Bytes(good.begin(), good.end() - 10)).ok);
}
