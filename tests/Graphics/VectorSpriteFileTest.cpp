// Vector sprites on a real device: ".kvs" files through sprite_add, their textures and release, and embedded bitmaps of each format.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Sprite/SpriteAdd.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/VectorBitmap.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Sprite/VectorGradient.h"
#include "Graphics_API/ImageFixtures.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/VectorPayloadWriter.h"
#include "Platform/MemoryManager.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

Bytes Compressed(const Bytes& plain)
{
    // compressBound gives the worst-case size, so the output is made that large first. compress
    // then overwrites length with the bytes really used, and the resize drops the slack, which
    // would otherwise be passed on as part of the block.
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(length);
    EXPECT_EQ(compress(out.data(), &length, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
    out.resize(length);
    return out;
}

// A 4 x 2 grey JPEG: flat 200, so that decoding is exact.
Bytes GreyJpeg()
{
    return Fixture_EncodeJpeg(4, 2, 1, Bytes(8, 200), 100);
}

// A square filled with a two-stop gradient, a PNG bitmap item and one frame placing the square.
SwfWords GradientAndBitmap()
{
    SwfWords swf;
    swf.version = 7;  // bitmaps carry their data
    SwfItemWords bitmap;
    bitmap.type = 2;
    bitmap.id = 3;
    bitmap.format = SWF_BITMAP_PNG;
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.blocks[0] = Fixture_EncodeRgbaPng(2, 1, Bytes{1, 2, 3, 255, 4, 5, 6, 255});
    // The order of the pushes matters: the bitmap becomes item 0 and the square item 1, and the
    // test picks them out of swfItems by those positions.
    swf.items.push_back(bitmap);
    SwfItemWords square;
    square.id = 4;
    square.shape = VectorWriter_Square(0, 0, 16, 16, 0xFFFFFFFFu);
    VectorFillWords gradient;
    gradient.kind = 2;
    // The stops sit at the two ends of the 0 to 255 range, so in a ramp 256 pixels wide the first
    // and last pixel must equal the stop colours exactly, with no blending.
    gradient.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    square.shape.groups[0].fills = {gradient};
    swf.items.push_back(square);
    // Bounds are in twentieths of a pixel: 320 / 20 = 16, which is the sprite width the test
    // expects.
    const float bounds[4] = {0, 320, 0, 320};
    std::memcpy(swf.bounds, bounds, sizeof bounds);
    SwfFrameWords frame;
    frame.objects.push_back(VectorWriter_Object(1, 1));
    swf.frames.push_back(frame);
    return swf;
}

// The texture's pixels as words, empty when it cannot be read.
std::vector<uint32_t> TexturePixels(int32_t id, int32_t width, int32_t height)
{
    // The block belongs to the caller, so it is copied into the vector and then released with
    // MEMORY_FREE. A null result is turned into an empty vector, which fails a comparison with
    // expected pixels instead of crashing the test.
    uint8_t* block = GR_D3D_ReadPixels(GR_Texture_GetHandle(id), 0, 0, width, height);
    if (block == nullptr) {
        return {};
    }
    std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Each pixel is four bytes R, G, B, A. Copied whole into a little-endian word, red lands in
    // the lowest byte and alpha in the highest.
    std::memcpy(words.data(), block, words.size() * 4);
    MEMORY_FREE(block);
    return words;
}

// Gives each test a device, a fresh sprite table and two scratch folders as the file area. The
// folders are members, so they outlive TearDown, which leaves the area before they are destroyed.
class VectorSpriteFileTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        Sprite_Init();
        Sprite_ListenForDeletes();
        // The value returned here has to be kept, because TearDown hands it back to
        // FileArea_Leave.
        m_previous = FileArea_Enter(m_bundle, m_save);
    }
    void TearDown() override
    {
        // Undone in reverse: the file area first, then the sprites, and the device last, since
        // loaded sprites refer to textures on it.
        FileArea_Leave(m_previous);
        Sprite_Init();
        DeviceTest::TearDown();
    }

    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previous;
};

TEST_F(VectorSpriteFileTest, KvsFilesLoadWithTheirTexturesAndReleaseThem)
{
    // The words are kept, not just the bytes, because the second half of the test writes a
    // shortened copy of the same file.
    const std::vector<uint32_t> words = VectorWriter_Swf(GradientAndBitmap());
    ASSERT_TRUE(m_save.WriteFile("shape.kvs", AsText(VectorWriter_Bytes(words))));
    // The bare file name is found in the save folder, where the file was just written. The last
    // two arguments are the origin, so xorigin must come back as 2.
    const int32_t index = Sprite_Add("shape.kvs", 1, false, false, false, false, 2, 3);
    ASSERT_GE(index, 0);
    const CSprite& sprite = *Sprite_Get(index);
    EXPECT_EQ(sprite.kind, SPRITE_KIND_SWF);
    EXPECT_EQ(sprite.frameCount, 1);
    EXPECT_EQ(sprite.xorigin, 2);
    EXPECT_EQ(sprite.width, 16);
    const auto* bitmap = static_cast<const SwfItem*>(sprite.swfItems[0]);
    EXPECT_GE(bitmap->texture, 0);
    EXPECT_EQ(bitmap->width, 2);
    const VectorFillStyle& fill = *static_cast<const SwfItem*>(sprite.swfItems[1])->shape->groups[0].fillStyles[0];
    EXPECT_GE(fill.texture, 0);
    // Bytes 1, 2, 3, 255 read as 0xFF030201, and 4, 5, 6, 255 as 0xFF060504.
    EXPECT_EQ(TexturePixels(bitmap->texture, 2, 1), (std::vector<uint32_t>{0xFF030201u, 0xFF060504u}));
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> ramp = TexturePixels(fill.texture, 256, 1);
    // The ramp read back from the device is compared with the one computed on the CPU, so both the
    // upload and the row order of all 256 pixels are covered.
    EXPECT_EQ(ramp, Sprite_GradientPixels(fill, &width, &height));
    ASSERT_EQ(ramp.size(), 256u);
    EXPECT_EQ(ramp[0], 0xFF0000FFu);
    EXPECT_EQ(ramp[255], 0xFFFF0000u);
    // The ids are copied out before the delete, because the items that hold them belong to the
    // sprite and must not be read through it afterwards.
    const int32_t made[2] = {bitmap->texture, fill.texture};
    for (int32_t id : made) {
        EXPECT_NE(GR_Texture_GetHandle(id), nullptr);
    }
    ASSERT_TRUE(Sprite_Delete(index));
    for (int32_t id : made) {
        EXPECT_EQ(GR_Texture_GetHandle(id), nullptr);
    }

    // A file cut short fails the add, says why and leaves no slot behind.
    const int32_t slots = Sprite_SlotCount();
    // Dropping three words removes the last 12 bytes only, so the start of the file is still well
    // formed and loading gets under way before the data runs out.
    ASSERT_TRUE(m_save.WriteFile("cut.kvs", AsText(VectorWriter_Bytes(
                                                std::vector<uint32_t>(words.begin(), words.end() - 3)))));
    ConsoleCapture errors(&ErrorConsole);
    EXPECT_EQ(Sprite_Add("cut.kvs", 1, false, false, false, false, 0, 0), -1);
    EXPECT_TRUE(errors.Contains("sprite_add: ")) << errors.Text();
    EXPECT_EQ(Sprite_SlotCount(), slots);
    for (int32_t id : made) {
        EXPECT_EQ(GR_Texture_GetHandle(id), nullptr);  // the partly read file's textures are gone too
    }
}

TEST_F(VectorSpriteFileTest, EncodedBitmapFormats)
{
    const Bytes jpeg = GreyJpeg();
    // The first two bytes of a JPEG are its start-of-image marker. Here they play the shared
    // tables, so the remaining bytes are no JPEG by themselves and decode only if the tables are
    // put in front of them.
    const Bytes tables(jpeg.begin(), jpeg.begin() + 2);
    const Bytes rest(jpeg.begin() + 2, jpeg.end());
    GifSpec gif;
    gif.width = gif.screenWidth = 2;
    gif.indexes = {0, 1};
    // Three bytes per palette entry: index 0 is 9, 8, 7 and gives 0xFF070809, index 1 is 6, 5, 4
    // and gives 0xFF040506.
    gif.palette = {9, 8, 7, 6, 5, 4};
    const Bytes gifBytes = Fixture_EncodeGif(gif);
    const Bytes png = Fixture_EncodeRgbaPng(2, 1, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    // 200 is 0xC8, repeated in the three colour channels under full alpha.
    const uint32_t grey = 0xFFC8C8C8u;
    struct Case {
        const char* what;
        int32_t format;
        Bytes first, second;
        const Bytes* tables;
        std::vector<uint32_t> pixels;
    };
    // The alpha block holds one byte per pixel, which replaces the top byte while the colour stays
    // 0xC8 even at alpha 0, so nothing is premultiplied. In the short case two bytes cover pixels
    // 0 and 1, and the other six stay opaque.
    const Case cases[] = {
        {"JPEG after the shared tables", SWF_BITMAP_JPEG_SHARED_TABLES, rest, {}, &tables, std::vector<uint32_t>(8, grey)},
        {"JPEG whole, no shared tables", SWF_BITMAP_JPEG_SHARED_TABLES, jpeg, {}, nullptr, std::vector<uint32_t>(8, grey)},
        {"JPEG", SWF_BITMAP_JPEG, jpeg, {}, nullptr, std::vector<uint32_t>(8, grey)},
        {"JPEG with alpha", SWF_BITMAP_JPEG_ALPHA, jpeg, Compressed({0, 1, 2, 3, 4, 5, 6, 7}), nullptr,
         {0x00C8C8C8u, 0x01C8C8C8u, 0x02C8C8C8u, 0x03C8C8C8u, 0x04C8C8C8u, 0x05C8C8C8u, 0x06C8C8C8u, 0x07C8C8C8u}},
        {"JPEG with a short alpha block", SWF_BITMAP_JPEG_ALPHA, jpeg, Compressed({9, 9}), nullptr,
         {0x09C8C8C8u, 0x09C8C8C8u, grey, grey, grey, grey, grey, grey}},
        {"PNG", SWF_BITMAP_PNG, png, {}, nullptr, {0x04030201u, 0x08070605u}},
        {"GIF", SWF_BITMAP_GIF, gifBytes, {}, nullptr, {0xFF070809u, 0xFF040506u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwfBitmapData data;
        data.blocks[0] = c.first.data();
        data.sizes[0] = static_cast<uint32_t>(c.first.size());
        data.blocks[1] = c.second.empty() ? nullptr : c.second.data();
        data.sizes[1] = static_cast<uint32_t>(c.second.size());
        if (c.tables != nullptr) {
            data.jpegTables = c.tables->data();
            data.jpegTablesSize = static_cast<uint32_t>(c.tables->size());
        }
        int32_t width = 0, height = 0;
        EXPECT_EQ(SwfBitmap_Decode(c.format, &width, &height, data), c.pixels);

        SwfItem item;
        Sprite_LoadSWFBitmap(item, c.format, 0, 0, data);
        EXPECT_GE(item.texture, 0);
        // The item must take its size from the encoded data: 4 x 2 = 8 pixels for the JPEG cases,
        // 2 x 1 = 2 for PNG and GIF.
        EXPECT_EQ(item.width * item.height, static_cast<int32_t>(c.pixels.size()));
        // This item belongs to no sprite, so no sprite delete will release its texture.
        GR_Texture_Free(item.texture);
    }
}

}  // namespace
