// Bitmaps: CBitmap32 from generic bitmaps (background removal, smoothing), its rectangles, bounds and resizing; TBitmap and BitmapLoader.
#include "Files/Graphics/CBitmap32.h"
#include "Files/Platform/BitmapLoader.h"
#include "Files/Platform/TBitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// These constants carry no alpha. Expected values add 0xFF000000 where a pixel must stay opaque
// and use the bare constant where it must have become transparent while keeping a colour.
constexpr uint32_t kMagenta = 0xFF00FF;  // as bytes B, G, R: FF 00 FF
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

// A generic bitmap of the given depth whose rows hold the pixels (0xAARRGGBB; 24 bits drop alpha).
std::unique_ptr<TBitmap> MakeBitmap(int32_t width, int32_t height, uint32_t format, const std::vector<uint32_t>& pixels)
{
    auto bitmap = std::make_unique<TBitmap>();
    // Format, width and height have to be set before the first GetScanLine call, because that call
    // makes the block and sizes it from the values then in force.
    bitmap->SetFormat(format);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    const int bytes = format == kBitmap24Bit ? 3 : 4;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        bitmap->GetScanLine(y, &row, &stride);
        // On a little-endian machine the low bytes come first, so copying three bytes of
        // 0xAARRGGBB stores B, G, R and leaves the alpha byte behind. The list needs width *
        // height entries, top row first.
        for (int32_t x = 0; x < width; ++x) memcpy(row + x * bytes, &pixels[y * width + x], bytes);
    }
    return bitmap;
}

std::vector<uint32_t> PixelsOf(const CBitmap32& b)
{
    return std::vector<uint32_t>(b.GetPixels(), b.GetPixels() + b.GetWidth() * b.GetHeight());
}

}  // namespace

TEST(CBitmap32Test, FilledTurnsTheEngineColourIntoOpaqueArgb)
{
    CBitmap32 b;
    // Sizes below one are raised to one, so 0 x 0 still gives a valid single pixel. The engine
    // colour has red in its low byte, hence 0x0000FF becomes 0xFFFF0000.
    b.InitFilled(0, 0, 0x0000FF);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>({0xFFFF0000u}));
    b.InitFilled(2, 1, 0x123456);
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>(2, 0xFF563412u));
    // The first word of the data block is the size of the pixels in bytes: 2 x 1 pixels of 4 bytes
    // make 8.
    EXPECT_EQ(*b.GetDataBlock(), 8u);
}

TEST(CBitmap32Test, MagentaBackgroundBecomesTransparentWithNeighbourColours)
{
    // Bottom-left is the key colour; every magenta pixel goes, taking a neighbour's colour (left,
    // right, above, below).
    const auto source = MakeBitmap(3, 2, kBitmap24Bit, {kRed, kMagenta, kBlue, kMagenta, kGreen, kMagenta});
    CBitmap32 b;
    // The flags ask for background removal, smoothing and kept alpha, in that order. Pixel 1 takes
    // red from its left. Pixel 3 has nothing to its left and takes green from its right, although
    // red lies above. Pixel 5 takes green from its left rather than blue from above.
    b.InitFromBitmap(source.get(), true, false, false);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>({0xFF000000u | kRed, kRed, 0xFF000000u | kBlue, kGreen,
                                                  0xFF000000u | kGreen, kGreen}));
    // Without removal the same bitmap is wholly opaque.
    b.InitFromAnyFormat(source.get(), false, false);
    EXPECT_EQ(PixelsOf(b)[1], 0xFF000000u | kMagenta);
}

TEST(CBitmap32Test, SmoothingWalksInRowOrderAndCountsNewlyClearPixels)
{
    // 32-bit with alpha kept: the transparent first pixel takes 32 from its neighbour, which then is
    // transparent itself and takes 32 from the next.
    const auto row = MakeBitmap(4, 1, kBitmap32Bit, {0x00000000u, 0x20112233u, 0xFF112233u, 0xFF112233u});
    CBitmap32 b;
    b.InitFromBitmap(row.get(), false, true, true);
    // The alphas start as 00, 20, FF, FF. Pixel 0 lowers pixel 1 to 00, and pixel 1, now clear,
    // lowers pixel 2 to DF. Pixel 2 is not clear, so pixel 3 keeps FF. Working from an untouched
    // copy of the alphas would leave pixel 2 at FF, so the in-place order matters.
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>({0x00000000u, 0x00112233u, 0xDF112233u, 0xFF112233u}));
    // A transparent centre takes 32 from all eight around it.
    std::vector<uint32_t> square(9, 0xFF000001u);
    // Index 6 is the bottom-left corner of the 3 x 3 square, which makes magenta the key colour.
    // Without it the magenta centre at index 4 would stay opaque.
    square[6] = kMagenta;
    square[4] = kMagenta;
    const auto centre = MakeBitmap(3, 3, kBitmap24Bit, square);
    b.InitFromBitmap(centre.get(), true, true, false);
    const std::vector<uint32_t> got = PixelsOf(b);
    EXPECT_EQ(got[0] >> 24, 0xFFu - 32);
    EXPECT_EQ(got[1] >> 24, 0xFFu - 32);
    EXPECT_EQ(got[3] >> 24, 0xFFu - 64);  // next to both transparent pixels
    EXPECT_EQ(got[7] >> 24, 0xFFu - 64);
    EXPECT_EQ(got[8] >> 24, 0xFFu - 32);
}

TEST(CBitmap32Test, OnlyThirtyTwoBitSourcesKeepAlpha)
{
    const auto rgb = MakeBitmap(1, 1, kBitmap24Bit, {0x123456});
    CBitmap32 b;
    // A 24-bit source has no alpha to keep, so this initialiser refuses it and leaves the bitmap
    // invalid. The same object is then initialised again, which must work after a refusal.
    b.InitFrom32Bit(rgb.get(), false, false);
    EXPECT_FALSE(b.IsValid());
    const auto argb = MakeBitmap(1, 1, kBitmap32Bit, {0x40123456u});
    // This route accepts 32 bits too but forces the pixel opaque: alpha 0x40 becomes 0xFF.
    // InitFrom32Bit below keeps the 0x40 of the same source.
    b.InitFrom24Or32(argb.get(), false, false);
    EXPECT_EQ(PixelsOf(b)[0], 0xFF123456u);
    b.InitFrom32Bit(argb.get(), false, false);
    EXPECT_EQ(PixelsOf(b)[0], 0x40123456u);
    // An 8-bit bitmap is copied by Assign (depth from the block's bit count) and then refused.
    TBitmap grey;
    grey.SetFormat(kBitmap8Bit);
    grey.SetWidth(2);
    grey.SetHeight(2);
    uint8_t* line = nullptr;
    int32_t stride = 0;
    // The row is not used. Asking for it makes the block, so that Assign has a bit count to read.
    grey.GetScanLine(0, &line, &stride);
    TBitmap copy;
    copy.Assign(&grey);
    EXPECT_EQ(copy.GetFormat(), kBitmap8Bit);
    EXPECT_EQ(copy.GetStride(), 2);
    // The bitmap was valid until here, so a refused source must also discard the earlier pixels.
    b.InitFromAnyFormat(&grey, false, false);
    EXPECT_FALSE(b.IsValid());
}

TEST(CBitmap32Test, SubRectanglesMustLieInside)
{
    CBitmap32 source;
    source.InitFilled(4, 3, 0);
    // Each pixel holds its own index, so a cut-out shows directly which source pixels it took.
    for (int i = 0; i < 12; ++i) source.GetPixels()[i] = static_cast<uint32_t>(i);
    struct Case {
        const char* name;
        int32_t x, y, w, h;
        bool valid;
    };
    // The inside case touches both far edges exactly: 1 + 3 = 4 columns and 1 + 2 = 3 rows. In the
    // overflowing cases x + w or y + h exceeds the int range, so a bounds check that simply adds
    // them could wrongly accept the rectangle.
    const Case cases[] = {
        {"inside", 1, 1, 3, 2, true},
        {"negative x", -1, 0, 2, 2, false},
        {"negative width", 2, 0, -1, 2, false},
        {"zero height", 0, 0, 2, 0, false},
        {"past the right", 2, 0, 3, 1, false},
        {"overflowing sum", INT_MAX - 1, 0, 5, 1, false},
        {"overflowing height", 0, 1, 1, INT_MAX, false},
    };
    for (const Case& c : cases) {
        CBitmap32 b;
        b.InitSubRect(source, c.x, c.y, c.w, c.h);
        EXPECT_EQ(b.IsValid(), c.valid) << c.name;
    }
    CBitmap32 b;
    b.InitSubRect(source, 1, 1, 3, 2);
    // Rows start at indices 0, 4 and 8. Columns 1 to 3 of rows 1 and 2 are therefore 5, 6, 7 and
    // 9, 10, 11.
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>({5, 6, 7, 9, 10, 11}));
    CBitmap32 copy;
    copy.InitCopy(b);
    EXPECT_EQ(PixelsOf(copy), PixelsOf(b));
}

TEST(CBitmap32Test, OpaqueBounds)
{
    CBitmap32 b;
    b.InitFilled(4, 5, 0);
    for (int i = 0; i < 20; ++i) b.GetPixels()[i] = 0;
    // The starting 9s show that a wholly clear bitmap really writes zeros instead of leaving its
    // outputs alone.
    float l = 9, t = 9, r = 9, bottom = 9;
    b.GetOpaqueBounds(&l, &t, &r, &bottom);
    EXPECT_EQ(std::vector<float>({l, t, r, bottom}), std::vector<float>({0, 0, 0, 0}));
    b.GetPixels()[1 * 4 + 2] = 0x01000000u;
    b.GetPixels()[3 * 4 + 0] = 0xFF000000u;
    b.GetOpaqueBounds(&l, &t, &r, &bottom);
    // The right and bottom bounds are the last occupied column and row, not one past them: pixels
    // at (2, 1) and (0, 3) give 0, 1, 2, 3. An alpha of 1 is enough to count.
    EXPECT_EQ(std::vector<float>({l, t, r, bottom}), std::vector<float>({0, 1, 2, 3}));
    CBitmap32 invalid;
    invalid.GetOpaqueBounds(&l, &t, &r, &bottom);
    EXPECT_EQ(r, 0);
}

TEST(CBitmap32Test, ResizeByNearestNeighbourAndRefusesSizesBelowOne)
{
    CBitmap32 b;
    b.InitFilled(4, 1, 0);
    for (int i = 0; i < 4; ++i) b.GetPixels()[i] = static_cast<uint32_t>(i);
    b.Resize(0, 1);
    b.Resize(2, -3);
    EXPECT_EQ(b.GetWidth(), 4);
    b.Resize(2, 2);
    // Column x reads source column x * 4 / 2, giving 0 and 2, and both new rows read the only
    // source row.
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>({0, 2, 0, 2}));
    EXPECT_EQ(b.GetByteSize(), 16u);
    b.Resize(4, 1);
    // Enlarging starts from the already reduced pixels, so 1 and 3 cannot return: columns 0 to 3
    // read reduced columns 0, 0, 1, 1.
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>({0, 0, 2, 2}));
}

TEST(CBitmap32Test, AlphaFromAnotherBitmapsBrightnessWhereTheyOverlap)
{
    CBitmap32 b;
    b.InitFilled(3, 1, 0x010203);
    b.GetPixels()[1] = 0x20010203u;
    CBitmap32 mask;
    mask.InitFilled(2, 1, 0);
    mask.GetPixels()[0] = 0xFF1E2D3Cu;  // (30 + 45 + 60) / 3 = 45
    mask.GetPixels()[1] = 0xFFFFFFFFu;
    b.SetAlphaFromBitmap(&mask);
    // Pixel 0 gets the brightness 45, which is 0x2D. A white mask does not raise pixel 1 above its
    // alpha of 0x20, and pixel 2 lies beyond the two-pixel mask and keeps 0xFF.
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>({0x2D030201u, 0x20010203u, 0xFF030201u}));
    b.SetAlphaFromBitmap(nullptr);
    EXPECT_EQ(PixelsOf(b)[0], 0x2D030201u);
}

TEST(CBitmap32Test, ToTBitmapCopiesRowsIntoA32BitBlock)
{
    CBitmap32 b;
    b.InitFilled(3, 2, 0);
    // All four bytes of a pixel equal its index, so the checks below test positions without
    // depending on byte order.
    for (int i = 0; i < 6; ++i) b.GetPixels()[i] = 0x01010101u * static_cast<uint32_t>(i);
    std::unique_ptr<TBitmap> t(b.ToTBitmap());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFormat(), kBitmap32Bit);
    EXPECT_EQ(t->GetStride(), 12);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    t->GetScanLine(1, &row, &stride);
    uint32_t pixel = 0;
    // Byte 4 of row 1 starts its second pixel, index 3 + 1 = 4.
    memcpy(&pixel, row + 4, 4);
    EXPECT_EQ(pixel, 0x04040404u);
    CBitmap32 back;
    // Alpha has to be kept for the round trip to match, since these pixels are not opaque.
    back.InitFromBitmap(t.get(), false, false, true);
    EXPECT_EQ(PixelsOf(back), PixelsOf(b));
    CBitmap32 invalid;
    EXPECT_EQ(invalid.ToTBitmap(), nullptr);
}

TEST(TBitmapTest, StridesRowsAndChangeCount)
{
    struct Case {
        uint32_t format;
        int32_t width;
        int32_t stride;
    };
    // 1- and 4-bit rows round up to whole bytes; unknown codes count as 32 bits.
    const Case cases[] = {{kBitmap1Bit, 9, 2}, {kBitmap4Bit, 3, 2},  {kBitmap8Bit, 5, 5}, {kBitmap15Bit, 5, 10},
                          {kBitmap16Bit, 5, 10}, {kBitmap24Bit, 10, 30}, {kBitmap32Bit, 5, 20}, {99, 5, 20}};
    for (const Case& c : cases) {
        TBitmap b;
        b.SetFormat(c.format);
        b.SetWidth(c.width);
        EXPECT_EQ(b.GetStride(), c.stride) << c.format;
    }
    TBitmap b;
    // The count starts at -1, and setting the width and the height adds one each, giving 1 below.
    // Reading rows adds nothing; the later SetWidth and FreeData bring it to 3.
    EXPECT_EQ(b.GetChangeCount(), -1);
    EXPECT_EQ(b.GetFormat(), kBitmap32Bit);
    b.SetWidth(2);
    b.SetHeight(3);
    EXPECT_EQ(b.GetChangeCount(), 1);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    for (int32_t outside : {-1, 3, INT_MIN}) {
        EXPECT_EQ(b.GetScanLine(outside, &row, &stride), nullptr) << outside;
        EXPECT_EQ(row, nullptr);
    }
    void* token = b.GetScanLine(2, &row, &stride);
    ASSERT_NE(token, nullptr);
    // The returned token points at the first pixel row. With a stride of 2 x 4 = 8, row 2 starts
    // 16 bytes further on.
    EXPECT_EQ(row, static_cast<uint8_t*>(token) + 16);
    EXPECT_EQ(b.GetBlockSize(), 52u + 24u);
    EXPECT_EQ(b.GetExtraData(), nullptr);
    // Widened after its block was made: rows that would pass the block's end are refused.
    b.SetWidth(4);
    // The block still holds 24 bytes of pixels while the stride is now 16. Row 0 ends at byte 16
    // and fits; row 2 would start at byte 32.
    EXPECT_NE(b.GetScanLine(0, &row, &stride), nullptr);
    EXPECT_EQ(b.GetScanLine(2, &row, &stride), nullptr);
    b.FreeData();
    EXPECT_EQ(b.GetBlock(), nullptr);
    EXPECT_EQ(b.GetChangeCount(), 3);
}

TEST(BitmapLoaderTest, OneFrameHandedOutAsCopies)
{
    // Decoded R, G, B, A bytes (as little-endian words) and the 0xAARRGGBB bitmap words they become.
    const std::vector<uint32_t> pixels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80302010u, 0x00000000u, 0x7F0102FEu};
    const std::vector<uint32_t> words = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80102030u, 0x00000000u, 0x7FFE0201u};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 3, 2));
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->Query());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    EXPECT_EQ(loader->GetFrame(-1), nullptr);
    // Each frame handed out belongs to the caller, hence the unique_ptr.
    std::unique_ptr<TBitmap> frame(loader->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 3);
    EXPECT_EQ(frame->GetHeight(), 2);
    EXPECT_EQ(frame->GetStride(), 12);
    const uint8_t* block = frame->GetBlock();
    uint32_t offset = 0;
    uint32_t headerSize = 0;
    uint16_t bits = 0;
    // The header at byte 12 is 40 bytes long, so the pixels follow it directly at 52. The fields
    // are read with memcpy because the block is only a byte pointer.
    memcpy(&offset, block + 8, 4);
    memcpy(&headerSize, block + 12, 4);
    memcpy(&bits, block + 26, 2);
    EXPECT_EQ(std::vector<uint32_t>({offset, headerSize, bits}), std::vector<uint32_t>({52, 40, 32}));
    std::vector<uint32_t> held(6);
    memcpy(held.data(), block + 52, 24);
    EXPECT_EQ(held, words) << "red, green and blue keep their places";
    EXPECT_EQ(BitmapLoader_CreateFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 0, 2), nullptr);
}
