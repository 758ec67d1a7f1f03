// Readback on a real device: clipped pixel reads and writes, depth written and read back, screen pixels, and pixel values per format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Files/Buffer/HalfFloat.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/PixelValue.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Platform/MemoryManager.h"

namespace {

// Side of the square test texture in texels. Texel gives each coordinate one colour byte, so the
// side must stay at 256 or less for every texel to remain distinct.
constexpr int32_t kSide = 10;

// Texel (x, y) of the test pattern: opaque, x in red, y in green.
uint32_t Texel(int32_t x, int32_t y)
{
    return 0xFF000000u | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x);
}

std::vector<uint32_t> Words(const uint8_t* block, size_t count)
{
    std::vector<uint32_t> words(count);
    // Copies instead of casting, so the block needs no particular alignment. It must hold at least
    // count * 4 bytes.
    std::memcpy(words.data(), block, count * 4);
    return words;
}

// Each test gets a render target filled with a pattern in which the colour names the position. A
// misplaced texel therefore shows where it came from. The fill itself goes through
// GR_D3D_WritePixels, so the reads depend on that write being right.
class ReadbackTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        m_texture = GR_D3D_CreateTexture(kSide, kSide, 0, kCreateRenderTarget, kFormatRGBA8);
        std::vector<uint32_t> pattern;
        for (int32_t y = 0; y < kSide; ++y) {
            // x runs fastest, so the words lie row by row, as the write and the expected lists
            // below take them.
            for (int32_t x = 0; x < kSide; ++x) {
                pattern.push_back(Texel(x, y));
            }
        }
        GR_D3D_WritePixels(reinterpret_cast<const uint8_t*>(pattern.data()), m_texture, 0, 0, kSide, kSide);
    }
    void TearDown() override
    {
        // The texture goes before the base class tears down.
        GR_D3D_FreeTexture(m_texture);
        DeviceTest::TearDown();
    }

    // The rectangle read as words, or empty when the read gave nothing.
    std::vector<uint32_t> Read(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        // The caller owns the returned block, so it is copied into the vector and then freed. Null
        // means nothing was read and becomes an empty vector.
        uint8_t* block = GR_D3D_ReadPixels(m_texture, x, y, width, height);
        if (block == nullptr) {
            return {};
        }
        std::vector<uint32_t> words = Words(block, static_cast<size_t>(width) * height);
        MEMORY_FREE(block);
        return words;
    }

    D3DTexture* m_texture = nullptr;
};

TEST_F(ReadbackTest, ReadsAreClippedWithZerosOutsideTheTexture)
{
    // Off the top-left corner: the texels land in the bottom-right 2 x 2.
    EXPECT_EQ(Read(-2, -2, 4, 4), (std::vector<uint32_t>{0, 0, 0, 0,  //
                                                        0, 0, 0, 0,  //
                                                        0, 0, Texel(0, 0), Texel(1, 0),  //
                                                        0, 0, Texel(0, 1), Texel(1, 1)}));
    // Off the bottom-right corner: only the top-left 2 x 2.
    EXPECT_EQ(Read(8, 8, 4, 4), (std::vector<uint32_t>{Texel(8, 8), Texel(9, 8), 0, 0,  //
                                                      Texel(8, 9), Texel(9, 9), 0, 0,  //
                                                      0, 0, 0, 0,  //
                                                      0, 0, 0, 0}));
    // A wide request overlapping by one texel reads that texel (the copy takes the visible size).
    const std::vector<uint32_t> wide = Read(-5000, 3, 5001, 1);
    ASSERT_EQ(wide.size(), 5001u);
    // The request starts at -5000, so its last column, index 5000, is texture column 0.
    EXPECT_EQ(wide.back(), Texel(0, 3));
    EXPECT_EQ(wide.front(), 0u);
    // Nothing on the texture: no block.
    for (const auto& r : {std::vector<int32_t>{kSide, 0, 4, 4}, {0, kSide, 4, 4}, {-4, 0, 4, 4}, {0, 0, 0, 5}}) {
        // Rectangles that only touch an edge count as outside: one starts at column 10, and one
        // ends where column 0 begins. A width of 0 also gives no block.
        EXPECT_TRUE(Read(r[0], r[1], r[2], r[3]).empty()) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
    }
}

TEST_F(ReadbackTest, WritesAreClippedRowByRow)
{
    const std::vector<uint32_t> patch(16, 0xFF0000FFu);
    GR_D3D_WritePixels(reinterpret_cast<const uint8_t*>(patch.data()), m_texture, -2, 8, 4, 4);
    const std::vector<uint32_t> all = Read(0, 0, kSide, kSide);
    ASSERT_EQ(all.size(), static_cast<size_t>(kSide * kSide));
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            // The 4 x 4 patch at (-2, 8) covers columns -2 to 1 and rows 8 to 11, of which only
            // columns 0 and 1 and rows 8 and 9 exist. All other texels must keep the pattern.
            const bool patched = x < 2 && y >= 8;
            EXPECT_EQ(all[static_cast<size_t>(y * kSide + x)], patched ? 0xFF0000FFu : Texel(x, y)) << x << "," << y;
        }
    }
}

TEST_F(ReadbackTest, FormatsWithoutFixedPixelsAreNotRead)
{
    D3DTexture* compressed = GR_D3D_CreateTexture(8, 8, 0, 0, 1);
    // In a block-compressed format a texel has no bytes of its own to copy, so the read is refused
    // with null.
    EXPECT_EQ(GR_D3D_ReadPixels(compressed, 0, 0, 4, 4), nullptr);
    GR_D3D_FreeTexture(compressed);
}

TEST_F(ReadbackTest, DepthRoundTripsClampedWithinTheRange)
{
    D3DTexture* depth = GR_D3D_CreateTexture(4, 1, 0, kCreateDepthStencil, 8);
    // Creates the device part before the depth is written; the check below makes sure it exists.
    GR_D3D_EnsureTexture(depth, false, 0);
    ASSERT_NE(depth->device, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One value in range, one above, one below and a NaN. NaN fails every ordered comparison, so a
    // clamp has to be written with care to turn it into 0, as expected below.
    const float written[4] = {0.25f, 1.5f, -1.0f, nan};
    ASSERT_TRUE(GR_D3D_WriteDepth(written, depth));
    float* read = GR_D3D_ReadDepth(depth);
    ASSERT_NE(read, nullptr);
    EXPECT_NEAR(read[0], 0.25f, 1e-6f);
    EXPECT_EQ(read[1], 1.0f);
    EXPECT_EQ(read[2], 0.0f);
    EXPECT_EQ(read[3], 0.0f);
    // As with the pixel blocks, the caller frees what the read returns.
    MEMORY_FREE(read);
    GR_D3D_FreeTexture(depth);
}

TEST_F(ReadbackTest, ScreenPixelsComeBackAsNumbers)
{
    GR_Draw_Clear(0x80402010);
    RValue value = RValue_MakeUndefined();
    ASSERT_TRUE(GR_Draw_GetPixel(3, 4, &value));
    ASSERT_EQ(value.Kind(), KIND_NUMBER);
    // The number is the packed 32-bit colour, which a double holds exactly.
    EXPECT_TRUE(ColoursNear(static_cast<uint32_t>(value.real), ScreenPixel(3, 4), 0));
    // Outside the screen the call still succeeds and gives the number 0, not undefined, so a
    // script can compute with the result.
    ASSERT_TRUE(GR_Draw_GetPixel(kWidth + 5, 0, &value));
    EXPECT_EQ(value.Kind(), KIND_NUMBER);
    EXPECT_EQ(value.real, 0.0);
    ASSERT_TRUE(GR_Draw_GetPixel(-1, -1, &value));
    EXPECT_EQ(value.real, 0.0);
}

// Element i of an array value.
double Element(RValue* array, int32_t i)
{
    return RValue_ToReal(RValue_ArrayElement(array, i));
}

TEST(PixelValueTest, EachFormatHasItsValue)
{
    struct Case {
        uint32_t format;
        std::vector<uint8_t> bytes;
        double number;  // for number results
    };
    // The bytes are read with the lowest first, so {0x34, 0x12} is 0x1234. For format 11 the word
    // is 0xF35A: the nibble 3 becomes 3 / 15 * 255 = 0x33, and blue 0xAA lands above green and
    // red.
    const Case numbers[] = {
        {6, {0x10, 0x20, 0x30, 0xF0}, 0xF0302010},
        {11, {0x5A, 0xF3}, 0xFFAA5533},  // a=F r=3 g=5 b=A: each nibble v becomes trunc(v / 15 x 255)
        {12, {0x7F}, 0x7F},
        {13, {0x34, 0x12}, 0x1234},
    };
    for (const Case& c : numbers) {
        RValue value = RValue_MakeUndefined();
        EXPECT_EQ(GR_PixelToValue(&value, c.bytes.data(), c.format), 1) << c.format;
        ASSERT_EQ(value.Kind(), KIND_NUMBER) << c.format;
        EXPECT_EQ(value.real, c.number) << c.format;
    }
    RValue value = RValue_MakeUndefined();
    const float channels[4] = {0.5f, -2.0f, 3.25f, 1.0f};
    ASSERT_EQ(GR_PixelToValue(&value, reinterpret_cast<const uint8_t*>(channels), 15), 1);
    ASSERT_EQ(value.Kind(), KIND_ARRAY);
    for (int i = 0; i < 4; ++i) {
        // All four values are exact in a float, and -2 and 3.25 must come back without being
        // clamped to 0..1.
        EXPECT_EQ(Element(&value, i), channels[i]);
    }
    // The array is released before the value is filled again.
    RValue_Free(&value);
    const uint16_t half = Float_ToHalf(0.75);
    ASSERT_EQ(GR_PixelToValue(&value, reinterpret_cast<const uint8_t*>(&half), 9), 1);
    EXPECT_EQ(Element(&value, 0), 0.75);
    // Format 9 has a single channel; the last element of the array reads as 0. 0.75 is exact in a
    // half float, so the first element needs no tolerance.
    EXPECT_EQ(Element(&value, 3), 0.0);
    RValue_Free(&value);
    const uint8_t anything[16] = {};
    // An unsupported format returns -1 but still leaves a defined number 0 in the value.
    EXPECT_EQ(GR_PixelToValue(&value, anything, 7), -1);
    EXPECT_EQ(value.Kind(), KIND_NUMBER);
    EXPECT_EQ(value.real, 0.0);
}

}  // namespace
