// Device textures made from encoded images: header sizes on the record, decoded pixels on the device, scaled decodes.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/PNG_Main.h"

#include <cstring>
#include <vector>

namespace {

// Adds nothing to DeviceTest but a suite name of its own.
class DecodedTextureTest : public DeviceTest {};

// Opaque pixels whose channels grow by different steps, so that swapped channels or pixels out of
// order show. Pixel 5 is 0xFF050F19. The steps stay within their channels up to pixel 51, since 51
// * 5 = 255.
std::vector<uint32_t> Pattern(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < width * height; ++i) out.push_back(0xFF000000u | (i * 0x010305u));
    return out;
}

// Encodes the pixels and copies the result into a vector, so the encoder's own block can be freed
// here and the caller has nothing to release.
std::vector<uint8_t> Png(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    uint32_t size = 0;
    uint8_t* encoded = PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, &size);
    std::vector<uint8_t> out(encoded, encoded + size);
    Image_FreePixels(encoded);
    return out;
}

}  // namespace

// Takes each source through both stages: creation puts the size on the record, and SetupD3DTexture
// makes the device texture whose pixels are read back.
TEST_F(DecodedTextureTest, PngAndQoiSourcesUploadTheirPixels)
{
    const std::vector<uint32_t> pixels = Pattern(3, 2);
    const std::vector<uint8_t> png = Png(pixels, 3, 2);
    // "fioq", 2 x 1: a colour chunk and a run of one.
    const std::vector<uint8_t> qoi = {'f', 'i', 'o', 'q', 2, 0, 1, 0, 0, 0, 0, 0, 0xFF, 9, 8, 7, 6, 0x40};
    struct Case {
        const char* name;
        const std::vector<uint8_t>* data;
        uint32_t width, height;
        std::vector<uint32_t> expected;
    };
    // The PNG has to return the pattern it was made from. In the QOI row the bytes 9, 8, 7, 6 make
    // the little-endian word 0x06070809, and the run repeats it for the second pixel.
    const Case cases[] = {
        {"PNG", &png, 3, 2, pixels},
        {"QOI", &qoi, 2, 1, {0x06070809u, 0x06070809u}},
    };
    for (const Case& c : cases) {
        TextureInfo info = {};
        D3DTexture* t = GR_D3D_CreateTextureFromImage(c.data->data(), static_cast<uint32_t>(c.data->size()), &info, 6, true);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->width, c.width) << c.name;
        EXPECT_EQ(t->height, c.height) << c.name;
        SetupD3DTexture(t, 0, nullptr, 0, 0);
        // The device part is asserted before it is read, as the next check goes straight through
        // this pointer.
        ASSERT_NE(t->device, nullptr) << c.name;
        uint32_t w = 0;
        uint32_t h = 0;
        EXPECT_EQ(GraphicsTest_ReadTexture(t->device->texture, 0, &w, &h), c.expected) << c.name;
        GR_D3D_FreeTexture(t);
    }
}

// The last argument decides whether the global scale applies. With scale 2 the 4 x 4 image becomes
// 2 x 2 on the device while the record keeps its width of 4, so code that works from the record
// sees the full size.
TEST_F(DecodedTextureTest, ScaledDecodeIsSmallerOnTheDeviceOnly)
{
    // One colour throughout, so the halved image has the same colour whichever way the pixels are
    // combined.
    const std::vector<uint8_t> png = Png(std::vector<uint32_t>(16, 0xFF204060u), 4, 4);
    Image_SetTextureScale(2);
    D3DTexture* scaled = GR_D3D_CreateTextureFromImage(png.data(), static_cast<uint32_t>(png.size()), nullptr, 6, true);
    D3DTexture* full = GR_D3D_CreateTextureFromImage(png.data(), static_cast<uint32_t>(png.size()), nullptr, 6, false);
    SetupD3DTexture(scaled, 0, nullptr, 0, 0);
    SetupD3DTexture(full, 0, nullptr, 0, 0);
    // The scale is global, so it is reset once both textures are set up and does not reach later
    // tests.
    Image_ResetForTests();
    uint32_t w = 0;
    uint32_t h = 0;
    EXPECT_EQ(GraphicsTest_ReadTexture(scaled->device->texture, 0, &w, &h), std::vector<uint32_t>(4, 0xFF204060u));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(scaled->width, 4u);
    GraphicsTest_ReadTexture(full->device->texture, 0, &w, &h);
    EXPECT_EQ(w, 4u);
    GR_D3D_FreeTexture(scaled);
    GR_D3D_FreeTexture(full);
}

// A source that cannot be decoded still gives a record, 1 x 1 in size, and an error on the
// console. The caller can set it up and free it like any other.
TEST_F(DecodedTextureTest, UndecodableSourceGivesAnEmptyTexture)
{
    GraphicsConsoleCapture console;
    // The PNG signature and two more bytes: enough to be taken for a PNG, too short to hold a
    // header.
    const std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
    D3DTexture* t = GR_D3D_CreateTextureFromImage(broken.data(), static_cast<uint32_t>(broken.size()), nullptr, 6, true);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(console.Contains("an error occured"));
    SetupD3DTexture(t, 0, nullptr, 0, 0);
    EXPECT_EQ(t->width, 1u);
    GR_D3D_FreeTexture(t);
}

TEST_F(DecodedTextureTest, DdsOfOtherFormatsIsRefusedAtTheHeader)
{
    // 8 x 8 headers: a DX10 extension naming R8G8B8A8 (28) and the all-ones code; then BC7 (98) for contrast.
    const struct {
        const char* fourCC;
        uint32_t dxgi;
        bool read;
    } cases[] = {{"DX10", 28, false}, {"\xFF\xFF\xFF\xFF", 0, false}, {"DX10", 98, true}};
    for (const auto& c : cases) {
        // 148 bytes are the 4 of the tag, the 124 of the DDS header and the 20 of the DX10
        // extension. 64 bytes hold the 2 x 2 blocks of 16 bytes that an 8 x 8 BC7 image needs.
        std::vector<uint8_t> dds(148 + 64, 0);
        memcpy(dds.data(), "DDS ", 4);
        const uint32_t side = 8;
        // Offsets count from the start of the data, tag included: height at 12, width at 16, the
        // four-character code at 84 and the DXGI format at 128.
        memcpy(&dds[12], &side, 4);
        memcpy(&dds[16], &side, 4);
        memcpy(&dds[84], c.fourCC, 4);
        memcpy(&dds[128], &c.dxgi, 4);
        GraphicsConsoleCapture console;
        D3DTexture* t = GR_D3D_CreateTextureFromImage(dds.data(), static_cast<uint32_t>(dds.size()), nullptr, 6, true);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(console.Contains("an error occured"), !c.read) << c.dxgi;
        // A refused header leaves the 1 x 1 RGBA8 record; the accepted one keeps its side of 8 and
        // its compressed format.
        EXPECT_EQ(t->width, c.read ? 8u : 1u) << c.dxgi;
        EXPECT_EQ(t->format, c.read ? 16u : kFormatRGBA8) << c.dxgi;
        GR_D3D_FreeTexture(t);
    }
}

TEST_F(DecodedTextureTest, ImagesTooLargeForTheDeviceAreRefusedByTheirHeader)
{
    // "fioq" 20000 x 2: refused with the header's size, never decoded.
    const std::vector<uint8_t> qoi = {'f', 'i', 'o', 'q', 0x20, 0x4E, 2, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0x7F, 0xFF};
    GraphicsConsoleCapture console;
    D3DTexture* t = GR_D3D_CreateTextureFromImage(qoi.data(), static_cast<uint32_t>(qoi.size()), nullptr, 6, true);
    ASSERT_NE(t, nullptr);
    // The width bytes 0x20, 0x4E are little-endian 0x4E20, which is 20000. That is above the 16384
    // that the device test expects as the largest side.
    EXPECT_EQ(t->width, 20000u);
    SetupD3DTexture(t, 0, nullptr, 0, 0);
    EXPECT_TRUE(console.Contains("Attempting to create a texture of size 20000 x 2 in SetupD3DTexture")) << console.Text();
    // The record exists without a device texture, so code using such a texture has to check this
    // pointer. The record itself is still freed as usual.
    EXPECT_EQ(t->device, nullptr);
    GR_D3D_FreeTexture(t);
}
