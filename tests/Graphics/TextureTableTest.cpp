// The engine texture table on a real device: ids, creators, substitutes, borrows, UV sizes, embedded images.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Support/GameData.h"
#include "Harness/ConsoleCapture.h"

#include <cstring>

namespace {

constexpr uint32_t kFormatRGBA = 6;

// The byte count passed is width x height x 4, the size the creator takes as plain pixels. Words
// are laid out with alpha in the top byte, so 0xFF0000FF is opaque red on a little-endian machine.
// Width is widened to size_t first, so the product is not computed in 32 bits.
int32_t SolidTexture(int32_t width, int32_t height, uint32_t colour)
{
    const std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, colour);
    return GR_Texture_Create(width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                             static_cast<uint32_t>(pixels.size() * 4), kFormatRGBA, 0);
}

class TextureTableTest : public DeviceTest {
protected:
    // The derived cleanup runs before the base one, so the sprite table is dealt with while what
    // DeviceTest set up is still in place.
    void TearDown() override
    {
        Sprite_Init();
        DeviceTest::TearDown();
    }
};

TEST_F(TextureTableTest, AstcDataIsRefusedWithALogLine)
{
    // An ASTC block as a sprite hands it over: raw data, no decodable image.
    std::vector<uint8_t> astc(64, 0);
    const uint32_t magic = 0x5CA1AB13;
    std::memcpy(astc.data(), &magic, sizeof magic);
    // Comparing the count before and after shows that a refused creation leaves no slot behind,
    // which the -1 alone would not prove.
    const int32_t before = GR_Texture_Count();
    ConsoleCapture errors(&ErrorConsole);
    EXPECT_EQ(GR_Texture_Create(4, 4, astc.data(), static_cast<uint32_t>(astc.size()), kFormatASTC, kCreateRawCopy), -1);
    EXPECT_EQ(GR_Texture_Count(), before);
    EXPECT_TRUE(errors.Contains("ASTC")) << errors.Text();
}

TEST_F(TextureTableTest, RunTimeTexturesGiveUpTheirIdsAndPagesKeepTheirs)
{
    // Ids are checked relative to the current count, because the table need not be empty when the
    // test starts. The two asserts below also establish that there are no free holes under base.
    const int32_t base = GR_Texture_Count();
    const int32_t a = SolidTexture(2, 2, 0xFF0000FF);
    const int32_t b = SolidTexture(2, 2, 0xFF00FF00);
    ASSERT_EQ(a, base);
    ASSERT_EQ(b, base + 1);
    GR_Texture_Free(a);
    EXPECT_EQ(GR_Texture_Find(a), nullptr);
    EXPECT_EQ(SolidTexture(1, 1, 0), a);  // the lowest free slot
    const int32_t page = GR_Texture_CreatePage(nullptr, 0, 0, false);
    // The last two arguments are the page's width and height: 32 is read back as the width, and 16
    // as a texel height of 1/16 = 0.0625.
    GR_Texture_SetPageInfo(page, 0, 0, 0, 32, 16);
    const CTexture* record = GR_Texture_Find(page);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->deviceTexture, nullptr);  // a placeholder until loaded
    EXPECT_EQ(record->width, 32);
    EXPECT_FLOAT_EQ(record->texelHeight, 1.0f / 16);
    GR_Texture_Free(page);
    EXPECT_NE(GR_Texture_Find(page), nullptr);  // a page keeps its id to be loaded again
    // Had the freed page given up its slot, this creation would have received the id page itself,
    // as the lowest free one.
    EXPECT_EQ(SolidTexture(1, 1, 0), page + 1);
    // Sizes the record's 16-bit fields cannot hold are refused.
    EXPECT_EQ(GR_Texture_Create(70000, 1, nullptr, 0, kFormatRGBA, 0), -1);
    // The limit holds for either dimension and for empty targets too. 70000 cut to 16 bits would
    // be 4464, a plausible but wrong size, so the creator has to refuse rather than truncate.
    EXPECT_EQ(GR_Texture_CreateEmpty(1, 70000, true, false, kFormatRGBA), -1);
    // Zero fits the field but is refused as well, as a texture without width has no texel size to
    // derive.
    EXPECT_EQ(GR_Texture_Create(0, 4, nullptr, 0, kFormatRGBA, 0), -1);
}

TEST_F(TextureTableTest, FlushingReleasesDeviceCopiesExceptThoseKeptUnlessAllAreAsked)
{
    const int32_t kept = SolidTexture(2, 2, 0xFF0000FF);
    const int32_t plain = SolidTexture(2, 2, 0xFF00FF00);
    D3DTexture* keptDevice = GR_Texture_GetHandle(kept);
    D3DTexture* plainDevice = GR_Texture_GetHandle(plain);
    // The flag is or-ed in so that other flags on the texture survive.
    keptDevice->flags |= kTexKeep;
    // Both device copies are built first. Without this the null check on the plain texture could
    // pass without the flush having released anything.
    GR_D3D_EnsureTexture(keptDevice, false, 0);
    GR_D3D_EnsureTexture(plainDevice, false, 0);
    GR_Texture_FlushAll(false);
    EXPECT_NE(keptDevice->device, nullptr);
    EXPECT_EQ(plainDevice->device, nullptr);
    EXPECT_EQ(GR_Texture_GetHandle(plain), plainDevice);  // the record stays ready: its pixels come back on use
    // Passing true overrides kTexKeep, so the copy that survived the first flush goes now.
    GR_Texture_FlushAll(true);
    EXPECT_EQ(keptDevice->device, nullptr);
}

TEST_F(TextureTableTest, CreatorsTakeRawBytesAsPixelsAndCoverageAsAlpha)
{
    // Exactly width x height x 4 bytes are pixels, even when they start like an image header.
    uint8_t bytes[16] = {'R', 'A', 'W', ' ', 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    // 4 x 1 x 4 = 16 is exactly the array's size, so the size rule wins over the "RAW " tag.
    // Reading the bytes as a header would have given a device width of 8 instead of 4.
    const int32_t raw = GR_Texture_Create(4, 1, bytes, sizeof bytes, kFormatRGBA, 0);
    ASSERT_GE(raw, 0);
    EXPECT_EQ(GR_Texture_Find(raw)->deviceWidth, 4);
    // Any other size is an encoded image: here a "RAW " image of 8 x 8 for a record of 4 x 4.
    const std::vector<uint8_t> image = Drawing_RawImage(8, 8, std::vector<uint32_t>(64, 0xFF00FFFF));
    // The record keeps the requested 4 x 4 while the device size follows the decoded 8 x 8. The UV
    // width is their ratio, 4 / 8 = 0.5.
    const int32_t decoded = GR_Texture_Create(4, 4, image.data(), static_cast<uint32_t>(image.size()), kFormatRGBA, 0);
    ASSERT_GE(decoded, 0);
    const CTexture* record = GR_Texture_Find(decoded);
    EXPECT_EQ(record->width, 4);
    EXPECT_EQ(record->deviceWidth, 8);
    EXPECT_DOUBLE_EQ(GR_Texture_GetUVWidth(decoded), 0.5);
    // Three bytes cannot even hold the four-character tag, so there is nothing to decode.
    EXPECT_EQ(GR_Texture_CreateFromImage(bytes, 3), -1);
    const uint8_t coverage[4] = {0, 0x40, 0x80, 0xFF};
    // Coverage goes into the alpha byte over white, so 0x40 becomes 0x40FFFFFF. The pixels are
    // read back from the device texture below, which covers the upload as well as the conversion.
    const int32_t alpha = GR_Texture_CreateFromAlpha8(2, 2, coverage);
    ASSERT_GE(alpha, 0);
    D3DTexture* device = GR_Texture_GetHandle(alpha);
    ASSERT_NE(device, nullptr);
    GR_D3D_EnsureTexture(device, false, 0);
    ASSERT_NE(device->device, nullptr);
    const std::vector<uint32_t> pixels = GraphicsTest_ReadTexture(device->device->texture, 0, nullptr, nullptr);
    const std::vector<uint32_t> expected = {0x00FFFFFF, 0x40FFFFFF, 0x80FFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(pixels, expected);
    CBitmap32 bitmap;
    // Unequal sides make a swap of width and height show up in the two checks below.
    bitmap.InitFilled(3, 2, 0x0000FF);
    const int32_t fromBitmap = GR_Texture_CreateFromBitmap(&bitmap);
    ASSERT_GE(fromBitmap, 0);
    EXPECT_EQ(GR_Texture_Find(fromBitmap)->width, 3);
    EXPECT_EQ(GR_Texture_Find(fromBitmap)->deviceHeight, 2);
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
    const int32_t target = GR_Texture_CreateEmpty(16, 8, true, false, kFormatRGBA);
    ASSERT_GE(target, 0);
    EXPECT_EQ(GR_Texture_Find(target)->deviceHeight, 8);
    // The device-side object links back to its table id, so the two can be matched from either
    // end.
    EXPECT_EQ(GR_Texture_Find(target)->deviceTexture->textureId, target);
}

TEST_F(TextureTableTest, MissingDataBorrowsTheDefaultSpriteThenTheFallbackAndFreeingEndsTheBorrow)
{
    const int32_t spriteTexture = SolidTexture(1, 1, 0xFF0000FF);
    const int32_t fallbackTexture = SolidTexture(1, 1, 0xFF00FF00);
    // The page is declared as 4 x 4 with an empty pixel list, so it has a record but no data of
    // its own. That is what forces the lookups below to find a substitute.
    TestTexturePages pages({{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}}, {TestPage{4, 4, {}}});
    const int32_t page = pages.PageTexture(0);
    ASSERT_GE(page, 0);
    // Nothing stands in yet: no record.
    EXPECT_EQ(GR_Texture_Get(page, false, false, false, true), nullptr);
    EXPECT_TRUE(GR_Texture_EnsureLoaded(page, true, false, false, true));  // any result
    EXPECT_FALSE(GR_Texture_EnsureLoaded(page, false, false, false, true));
    // Loads start on use; with autoload off only force or an engine group starts one.
    struct LoadCase {
        bool autoload, force, engineGroup;
        int32_t requests;
    };
    // A request is expected when autoload, force or engineGroup is set. The second row has none of
    // them and expects 0; the others set exactly one and expect 1.
    for (const LoadCase& c : {LoadCase{true, false, false, 1}, LoadCase{false, false, false, 0},
                              LoadCase{false, true, false, 1}, LoadCase{false, false, true, 1}}) {
        // The reset comes first in each round, so the count reflects this case alone and a request
        // from the previous one cannot be mistaken for it. The autoload setting is written after
        // it for the same reason.
        TextureLoadManager_ResetForTest();
        TextureLoadManager_Settings().autoload = c.autoload;
        GR_Texture_Find(page)->engineGroup = c.engineGroup ? 1 : 0;
        // False even when a load was requested: starting one does not make the texture ready
        // within the call.
        EXPECT_FALSE(GR_Texture_EnsureLoaded(page, false, c.force, false, true));
        EXPECT_EQ(TextureLoadManager_TextureRequestCount(), c.requests)
            << c.autoload << c.force << c.engineGroup;
    }
    GR_Texture_Find(page)->engineGroup = 0;
    TextureLoadManager_ResetForTest();
    // A ready texture starts nothing.
    EXPECT_TRUE(GR_Texture_EnsureLoaded(spriteTexture, false, true, false, true));
    EXPECT_EQ(TextureLoadManager_TextureRequestCount(), 0);

    // The fallback image: an embedded image whose name contains "fallbacktexture".
    TPageEntry fallbackEntry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(fallbackTexture)};
    std::vector<uint8_t> embi(64, 0);
    // The words are version 1, one image, then the offsets of its name and its entry. The name
    // with its terminator takes bytes 16 to 34, and the 22-byte entry at 40 ends at 62, inside the
    // 64-byte buffer.
    const uint32_t header[4] = {1, 1, 16, 40};
    std::memcpy(embi.data(), header, sizeof header);
    std::memcpy(embi.data() + 16, "my_fallbacktexture", 19);
    std::memcpy(embi.data() + 40, &fallbackEntry, sizeof fallbackEntry);
    GameData_SetImage(embi.data(), static_cast<uint32_t>(embi.size()));
    ASSERT_TRUE(EmbeddedImage_Load(embi.data(), 16, embi.data()));
    GR_Texture_FindFallback();
    GameData_SetImage(nullptr, 0);
    CTexture* record = GR_Texture_Get(page, false, false, false, true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->deviceTexture, GR_Texture_Find(fallbackTexture)->deviceTexture);
    EXPECT_EQ(record->shared, 1);
    // The record holds the lender's device texture, yet the handle lookup answers null, so a
    // caller cannot take the lender's texture for the page's own.
    EXPECT_EQ(GR_Texture_GetHandle(page), nullptr);  // borrowed: no handle of its own

    // A default sprite comes first.
    const int32_t sprite = Sprite_AddNew("spr_loading");
    TPageEntry spriteEntry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(spriteTexture)};
    TPageEntry* frames[1] = {&spriteEntry};
    Sprite_Get(sprite)->tpes = frames;
    Sprite_Get(sprite)->frameCount = 1;
    Sprite_SetDefault(sprite);
    // The same page already borrows the fallback. Asking again replaces that loan with the default
    // sprite's texture, so the choice is not fixed by the first lookup.
    record = GR_Texture_Get(page, false, false, false, true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->deviceTexture, GR_Texture_Find(spriteTexture)->deviceTexture);

    // Freeing the lender ends the borrow instead of leaving the record pointing at freed memory.
    GR_Texture_Free(spriteTexture);
    EXPECT_EQ(record->deviceTexture, nullptr);
    EXPECT_EQ(record->shared, 0);
    // The frame array and its entry are locals of this test. They are detached before the sprite
    // is deleted, so the deletion does not deal with stack memory.
    Sprite_Get(sprite)->tpes = nullptr;
    Sprite_Get(sprite)->frameCount = 0;
    // Deleting the default sprite withdraws its stand-in texture.
    ASSERT_TRUE(Sprite_Delete(sprite));
    EXPECT_EQ(TextureLoadManager_Settings().defaultTexture, -1);
    EmbeddedImage_Reset();
}

TEST_F(TextureTableTest, UVSizesAcceptIdsAndLoadedEntryAddressesOnly)
{
    const std::vector<uint8_t> image = Drawing_RawImage(8, 4, std::vector<uint32_t>(32, 0xFFFFFFFF));
    // An 8 x 4 image behind a 4 x 1 record gives U = 4 / 8 = 0.5 and V = 1 / 4 = 0.25. Two
    // different ratios, neither of them 1.0, tell a real lookup from the default and from swapped
    // axes.
    const int32_t half = GR_Texture_Create(4, 1, image.data(), static_cast<uint32_t>(image.size()), kFormatRGBA, 0);
    ASSERT_GE(half, 0);
    TestTexturePages pages({{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}},
                           {TestPage{2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF)}});
    pages.Entry(1)->texture = static_cast<int16_t>(half);
    const auto address = [&](size_t k, int64_t delta) { return reinterpret_cast<int64_t>(pages.Entry(k)) + delta; };
    // This entry names the same texture as entry 1, so the expected 1.0 can come only from its
    // address being rejected, not from its contents.
    const TPageEntry stackEntry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(half)};
    struct Case {
        const char* name;
        int64_t value;
        double width, height;
    };
    // A value that resolves to no texture yields 1.0 for both sizes, leaving UVs unscaled.
    // 0xFFFFFFFF is positive as a 64-bit value but would turn into -1 if narrowed to 32 bits.
    const Case cases[] = {
        {"an id", half, 0.5, 0.25},
        {"an entry of the data file", address(1, 0), 0.5, 0.25},
        {"inside an entry, off its start", address(1, 2), 1.0, 1.0},
        {"an address of the runner's own memory", reinterpret_cast<int64_t>(&stackEntry), 1.0, 1.0},
        {"-1", -1, 1.0, 1.0},
        {"all 32 bits set", 0xFFFFFFFFll, 1.0, 1.0},
        {"an id past the table", GR_Texture_Count() + 5, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(GR_Texture_GetUVWidth(c.value), c.width) << c.name;
        EXPECT_DOUBLE_EQ(GR_Texture_GetUVHeight(c.value), c.height) << c.name;
    }
    EXPECT_EQ(GR_TPE_FromAddress(address(0, 0)), pages.Entry(0));
    // Two entries of 22 bytes fill offsets 0 to 43, so 44 is the first address beyond them.
    EXPECT_EQ(GR_TPE_FromAddress(address(0, 22 * 2)), nullptr);  // past the array
    // The same stack address is accepted when wrapped by GR_TPE_ToValue and refused as a plain
    // pointer value below, so the wrapping decides here and not where the entry lives.
    EXPECT_EQ(GR_TPE_FromValue(GR_TPE_ToValue(const_cast<TPageEntry*>(&stackEntry))), &stackEntry);
    EXPECT_EQ(GR_TPE_FromValue(RValue_MakePtr(const_cast<TPageEntry*>(&stackEntry))), nullptr);  // no cookie
    GR_Texture_Free(half);
    EXPECT_DOUBLE_EQ(GR_Texture_GetUVWidth(half), 1.0);  // freed
}

TEST(EmbeddedImages, ChunksOutsideTheirBoundsAreRefused)
{
    std::vector<uint8_t> image(48, 0);
    GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
    // Writes the words over the start of the image and passes just their length as the payload.
    // Four words cover bytes 0 to 15, so the name at 32 stays intact between calls, and offsets
    // count from the start of the image.
    const auto load = [&](std::vector<uint32_t> words) {
        std::memcpy(image.data(), words.data(), words.size() * 4);
        return EmbeddedImage_Load(image.data(), static_cast<uint32_t>(words.size() * 4), image.data());
    };
    std::memcpy(image.data() + 32, "alpha_beta", 11);
    EXPECT_FALSE(load({2, 0}));                     // another version
    // An image record takes two words, so after the version and count this 16-byte payload has
    // room for one.
    EXPECT_FALSE(load({1, 0x10000000, 32, 0}));     // a count the payload cannot hold
    // The name offset is valid here, so the entry alone is at fault: 40 + 22 = 62 exceeds the 48
    // bytes.
    EXPECT_FALSE(load({1, 1, 32, 40}));             // an entry running past the image
    EXPECT_FALSE(load({1, 1, 4000, 0}));            // a name outside the image
    EXPECT_EQ(EmbeddedImage_Count(), 0);
    // Entry offset 0 overlaps the header, but 0 + 22 lies within the image, and bounds are what
    // the loader checks here.
    ASSERT_TRUE(load({1, 1, 32, 0}));
    EXPECT_NE(EmbeddedImage_Find("alpha_beta", false), nullptr);
    EXPECT_EQ(EmbeddedImage_Find("beta", false), nullptr);
    // The second argument switches from whole-name to substring matching, which is how a fallback
    // can be found under a longer name.
    EXPECT_NE(EmbeddedImage_Find("beta", true), nullptr);
    EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
    // The one loaded name does not contain "fallbacktexture", so the search ends with no fallback
    // set.
    GR_Texture_FindFallback();
    EXPECT_EQ(EmbeddedImage_GetFallback(), nullptr);
    // The loaded images and the registered range are both dropped before the local buffer they
    // refer to goes out of scope.
    EmbeddedImage_Reset();
    GameData_SetImage(nullptr, 0);
}

}  // namespace
