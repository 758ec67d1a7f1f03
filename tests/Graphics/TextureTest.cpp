// Device texture records: what never reaches the device, source data too short for its levels, copies and bindings.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

#include <cstring>
#include <vector>

namespace {

// Each test builds records with the GR_D3D calls, then looks at the record, its device part and
// the captured console text. A record can exist without a device part, so the tests check the two
// apart and free the record either way.
class TextureTest : public DeviceTest {};

// The pixel byte count is a parameter of its own, not derived from width and height, so a test can
// declare more pixels than it supplies. The 16 header bytes are all overwritten, so 0x7F remains
// only in the pixels.
std::vector<uint8_t> RawImage(uint32_t width, uint32_t height, uint32_t pixelBytes)
{
    std::vector<uint8_t> data(16 + pixelBytes, 0x7F);
    memcpy(data.data(), "RAW ", 4);
    memcpy(&data[4], &width, 4);
    memcpy(&data[8], &height, 4);
    const uint32_t kind = 0;
    memcpy(&data[12], &kind, 4);
    return data;
}

// The side fills both size fields, at 12 and 16, so the image is square. Level count and data size
// are independent, which lets the header claim more levels than the data holds. Header fields not
// set here stay zero.
std::vector<uint8_t> DdsImage(uint32_t side, const char* fourCC, uint32_t levels, uint32_t dataBytes)
{
    std::vector<uint8_t> data(128 + dataBytes, 0x33);
    memset(data.data(), 0, 128);
    memcpy(data.data(), "DDS ", 4);
    memcpy(&data[12], &side, 4);
    memcpy(&data[16], &side, 4);
    memcpy(&data[28], &levels, 4);
    memcpy(&data[84], fourCC, 4);
    return data;
}

TEST_F(TextureTest, RecordsTheDeviceWouldRefuseNeverReachIt)
{
    struct Case {
        const char* name;
        uint32_t width, height, format;
        bool created;
    };
    const Case cases[] = {
        {"zero width", 0, 4, kFormatRGBA8, false},
        {"format 7 has no device format", 4, 4, 7, false},
        {"format 17 is unknown", 4, 4, 17, false},
        {"BC1 side not a multiple of 4", 6, 8, 1, false},
        {"BC3 of whole blocks", 8, 8, 5, true},
        {"R16 float", 3, 5, 9, true},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps one case's message from counting for the next.
        GraphicsConsoleCapture console;
        D3DTexture* t = GR_D3D_CreateTexture(c.width, c.height, 0, 0, c.format);
        SetupD3DTexture(t, 0, nullptr, 0, 0);
        EXPECT_EQ(t->device != nullptr, c.created) << c.name;
        // A refusal has to be reported and a success has to be silent, so empty text goes with a
        // created texture.
        EXPECT_EQ(console.Text().empty(), c.created) << c.name;
        GR_D3D_FreeTexture(t);
    }
    // Compressed sizes count whole blocks: 6 rows of BC1 are two rows of blocks.
    EXPECT_EQ(GR_D3D_RowCount(1, 6), 2u);
    // Six BC1 pixels need two blocks of 8 bytes, so 16.
    EXPECT_EQ(GR_D3D_RowPitch(1, 6), 16u);
    // 0x40000000 pixels of 4 bytes are exactly 2^32 bytes. A 32-bit product would wrap to 0.
    EXPECT_EQ(GR_D3D_RowPitch(6, 0x40000000u), 0x100000000ull);
}

TEST_F(TextureTest, SourceDataMustHoldEveryLevelItUploads)
{
    GraphicsConsoleCapture console;
    // 4 x 4 at 4 bytes a pixel needs 64 bytes, so 40 fall short. The record is still made, with
    // the header's size; the shortage is only reported at setup.
    const std::vector<uint8_t> shortRaw = RawImage(4, 4, 40);
    D3DTexture* a = GR_D3D_CreateTextureFromImage(shortRaw.data(), static_cast<uint32_t>(shortRaw.size()), nullptr, 6, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 4u);
    SetupD3DTexture(a, 0, nullptr, 0, 0);
    EXPECT_TRUE(console.Contains("too few for 4 x 4"));
    const std::vector<uint8_t> fullRaw = RawImage(4, 4, 64);
    D3DTexture* b = GR_D3D_CreateTextureFromImage(fullRaw.data(), static_cast<uint32_t>(fullRaw.size()), nullptr, 6, true);
    SetupD3DTexture(b, 0, nullptr, 0, 0);
    ASSERT_NE(b->device, nullptr);
    // Index 15 is the last pixel, so the whole image has arrived.
    EXPECT_EQ(GraphicsTest_ReadTexture(b->device->texture, 0, nullptr, nullptr)[15], 0x7F7F7F7Fu);

    // A DDS that claims 4 levels of 8 x 8 BC1 but holds 2 uploads 2.
    const std::vector<uint8_t> dds = DdsImage(8, "DXT1", 4, 32 + 8);
    D3DTexture* c = GR_D3D_CreateTextureFromImage(dds.data(), static_cast<uint32_t>(dds.size()), nullptr, 6, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->format, 1u);
    // The record keeps the claimed count; only the device texture is cut. Level 0 is four blocks
    // (32 bytes) and level 1 one block (8), which uses up the 40 bytes.
    EXPECT_EQ(c->mipCount, 4u);
    EXPECT_NE(c->flags & kTexOwnMips, 0u);
    SetupD3DTexture(c, 0, nullptr, 0, 0);
    ASSERT_NE(c->device, nullptr);
    EXPECT_EQ(c->device->desc.MipLevels, 2u);
    // Unknown leading bytes give no record.
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(GR_D3D_CreateTextureFromImage(junk, sizeof(junk), nullptr, 6, true), nullptr);
    for (D3DTexture* t : {a, b, c}) GR_D3D_FreeTexture(t);
}

TEST_F(TextureTest, CopySurfaceRepeatsTheEdgesWithinTheRecord)
{
    D3DTexture* t = GR_D3D_CreateTexture(4, 3, 0, 0, kFormatRGBA8);
    const uint32_t source[2 * 2] = {1, 2, 3, 4};
    ASSERT_TRUE(Graphics::CopySurface(t, 2, 2, reinterpret_cast<const uint8_t*>(source), sizeof(source), kFormatRGBA8));
    const auto* p = reinterpret_cast<const uint32_t*>(t->pixels);
    // The 2 x 2 source gets one border column and one border row, so row 0 is 1, 2, 2 and row 2
    // repeats row 1. The fourth column is beyond the border and stays 0.
    const uint32_t expected[12] = {1, 2, 2, 0, 3, 4, 4, 0, 3, 4, 4, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], expected[i]) << i;
    // A wider source row: the border row is cut to the record's width.
    const uint32_t wide[6] = {9, 8, 7, 6, 5, 4};
    ASSERT_TRUE(Graphics::CopySurface(t, 6, 1, reinterpret_cast<const uint8_t*>(wide), sizeof(wide), kFormatRGBA8));
    EXPECT_EQ(p[4], 9u);
    EXPECT_EQ(p[7], 6u);
    EXPECT_EQ(p[8], 3u);  // the third row is left as it was
    GraphicsConsoleCapture console;
    // Four RGBA8 pixels need 16 bytes, and 8 are offered.
    EXPECT_FALSE(Graphics::CopySurface(t, 2, 2, reinterpret_cast<const uint8_t*>(source), 8, kFormatRGBA8));
    EXPECT_TRUE(console.Contains("does not have enough data"));
    // Format 9 differs from the record's. The 16 bytes are plenty for four R16 texels, so size is
    // not what makes this fail.
    EXPECT_FALSE(Graphics::CopySurface(t, 2, 2, reinterpret_cast<const uint8_t*>(source), sizeof(source), 9));
    GR_D3D_FreeTexture(t);
}

TEST_F(TextureTest, StageBindingIgnoresBadStagesAndSurfaceFormatsFollowTheDevice)
{
    D3DTexture* t = GR_D3D_CreateTexture(2, 2, 0, 0, kFormatRGBA8);
    // Valid stages are 0 to 7; -1 and 8 are the nearest values outside.
    GR_D3D_SetTexture(-1, t);
    GR_D3D_SetTexture(8, t);
    for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(g_RenderStateManager.GetTexture(stage), nullptr);
    GR_D3D_SetTexture(3, t);
    EXPECT_EQ(GR_D3D_GetStageTexture(3), t);
    // Freeing a bound texture must also clear its stage, or the stage would keep a pointer to a
    // freed record.
    EXPECT_TRUE(GR_D3D_FreeTexture(t));
    EXPECT_EQ(GR_D3D_GetStageTexture(3), nullptr);
    EXPECT_EQ(g_RenderStateManager.GetTexture(3), nullptr);

    EXPECT_TRUE(GR_D3D_IsSurfaceFormatSupported(kFormatRGBA8));
    // With the device marked not ready, format 11 is refused while 15 is still accepted. The flag
    // is put back at the end because the fixture still has to tear the device down.
    GR_D3D_Device().deviceReady = 0;
    EXPECT_FALSE(GR_D3D_IsSurfaceFormatSupported(11));
    EXPECT_TRUE(GR_D3D_IsSurfaceFormatSupported(15));
    GR_D3D_Device().deviceReady = 1;
}

}  // namespace
