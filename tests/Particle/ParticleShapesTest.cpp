// The embedded texture table and the particle shapes: its layout, the drawn shapes, its extent, textures made from its entries and the data file's overrides.
#include "ParticleTestSupport.h"

#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Support/GameData.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the built-in texture table at the level of its bytes, then the search by which a data
// file's embedded images replace particle shapes. The table fixture installs the table before each
// test and removes it afterwards, because the EmbeddedTextures calls work on whichever table was
// set last. EmbeddedImages builds a small chunk, loads it and runs the search in its constructor,
// and its destructor forgets both, so overrides last as long as the object's scope. U32 reads
// through memcpy, which needs no alignment of the address.
uint32_t U32(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// The alpha of texel (x, y) of a 64 x 64 "RAW " image, after checking it is white.
uint8_t Alpha(const uint8_t* image, int x, int y)
{
    // A 16-byte header comes first, then rows of 64 texels of 4 bytes: texel (3, 2) starts at 16 +
    // (2 * 64 + 3) * 4 = 540.
    const uint8_t* texel = image + 16 + (static_cast<size_t>(y) * 64 + x) * 4;
    EXPECT_TRUE(texel[0] == 255 && texel[1] == 255 && texel[2] == 255) << x << ", " << y;
    return texel[3];
}

class EmbeddedTableTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        EmbeddedTextures_Init(kEmbeddedTextureTable);
    }
    void TearDown() override
    {
        EmbeddedTextures_Init(nullptr);
        ParticleTest::TearDown();
    }
};

TEST_F(EmbeddedTableTest, TheTableHoldsSeventeenAlignedImagesOfTheirKinds)
{
    ASSERT_EQ(EmbeddedTextures_Count(), EMBEDDED_TEXTURE_ENTRY_COUNT);
    ASSERT_EQ(U32(kEmbeddedTextureTable), 17u);
    uint32_t expectedOffset = EMBEDDED_TEXTURE_IMAGES_START;
    for (uint32_t e = 0; e < 17; ++e) {
        uint32_t size = 0;
        const uint8_t* image = EmbeddedTextures_Image(e, &size);
        ASSERT_NE(image, nullptr);
        const uint32_t offset = static_cast<uint32_t>(image - kEmbeddedTextureTable);
        EXPECT_EQ(offset, expectedOffset) << "entry " << e << " follows the one before on a multiple of 128";
        // Rounds the end of the image up to a multiple of 128. A 64 x 64 image takes 16 + 16384 =
        // 16400 bytes, so the next one starts 16512 further on.
        expectedOffset = (offset + size + 127) / 128 * 128;
        // The last entry is a PNG, whose length does not follow from its dimensions, so the raw
        // header checks are skipped. The offset has been advanced already, which the check after
        // the loop needs.
        if (e == 16) {
            EXPECT_EQ(std::memcmp(image, "\x89PNG", 4), 0);
            continue;
        }
        const uint32_t width = e == 15 ? 256 : 64;
        const uint32_t height = e == 15 ? 128 : 64;
        EXPECT_EQ(std::memcmp(image, "RAW ", 4), 0) << "entry " << e;
        EXPECT_EQ(U32(image + 4), width);
        EXPECT_EQ(U32(image + 8), height);
        EXPECT_EQ(U32(image + 12), 0u);
        EXPECT_EQ(size, 16 + width * height * 4);
    }
    // The table's size includes the padding after the last image.
    EXPECT_EQ(expectedOffset, kEmbeddedTextureTableSize);
    uint32_t size = 0;
    EXPECT_EQ(EmbeddedTextures_Image(17, &size), nullptr);
    EXPECT_EQ(EmbeddedTextures_CreateTexture(17), nullptr) << "an entry past the count makes no texture";
}

TEST_F(EmbeddedTableTest, TheShapesAreWhiteWithTheShapeInAlpha)
{
    uint32_t size = 0;
    const auto shape = [&](int32_t s) { return EmbeddedTextures_Image(EMBEDDED_TEXTURE_FIRST_SHAPE + s, &size); };
    struct Texel {
        int32_t shape;
        int x, y;
        bool opaque;
    };
    // Many of the texels lie on either side of an edge: shape 0 is opaque from 30 to 34 and clear
    // at 29 and 35, and shape 2 starts at 3 and ends at 60. Shape 5 is hollow, so its centre is
    // clear and its rim opaque.
    const Texel texels[] = {
        {0, 32, 32, true},  {0, 30, 30, true},  {0, 34, 34, true},  {0, 29, 32, false}, {0, 35, 32, false},
        {1, 32, 32, true},  {1, 4, 32, true},   {1, 0, 0, false},   {2, 3, 3, true},    {2, 60, 60, true},
        {2, 2, 3, false},   {2, 61, 60, false}, {3, 4, 27, true},   {3, 59, 37, true},  {3, 3, 32, false},
        {3, 32, 26, false}, {3, 32, 38, false}, {5, 32, 32, false}, {5, 32, 4, true},   {6, 32, 32, false},
        {7, 0, 0, false},   {13, 32, 32, true}, {13, 0, 0, false},
    };
    for (const Texel& t : texels) {
        const uint8_t alpha = Alpha(shape(t.shape), t.x, t.y);
        if (t.opaque) {
            EXPECT_EQ(alpha, 255) << "shape " << t.shape << " at " << t.x << ", " << t.y;
        } else {
            EXPECT_EQ(alpha, 0) << "shape " << t.shape << " at " << t.x << ", " << t.y;
        }
    }
    // The sphere fades from its centre; the star is partly transparent; the cloud is faint.
    EXPECT_GT(Alpha(shape(7), 32, 32), 240);
    EXPECT_LT(Alpha(shape(7), 32, 16), Alpha(shape(7), 32, 32));
    EXPECT_GT(Alpha(shape(4), 32, 32), 0);
    EXPECT_LT(Alpha(shape(4), 32, 32), 255);
    // The brightest texel is searched for over the whole image, so the bounds hold wherever the
    // cloud is densest.
    uint8_t cloud = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            cloud = std::max(cloud, Alpha(shape(11), x, y));
        }
    }
    EXPECT_GT(cloud, 0);
    EXPECT_LE(cloud, 92);
}

TEST_F(EmbeddedTableTest, EveryByteOfTheImagesLiesInTheTable)
{
    uint32_t size = 0;
    const uint8_t* last = EmbeddedTextures_Image(16, &size);
    EXPECT_TRUE(EmbeddedTextures_Contains(kEmbeddedTextureTable));
    EXPECT_TRUE(EmbeddedTextures_Contains(last + size - 1)) << "the last image's last byte";
    // The range stops at the last image's own end, not at the table's size rounded up to 128.
    EXPECT_FALSE(EmbeddedTextures_Contains(last + size));
    const uint8_t outside = 0;
    EXPECT_FALSE(EmbeddedTextures_Contains(&outside));
    EXPECT_FALSE(EmbeddedTextures_Contains(nullptr));
}

// An EMBI chunk (version 1) of named images over one image block: the names, then the 22-byte entries.
class EmbeddedImages {
public:
    explicit EmbeddedImages(const std::vector<std::string>& names) : m_image(1024, 0)
    {
        const uint32_t head[2] = {1, static_cast<uint32_t>(names.size())};
        std::memcpy(m_image.data(), head, sizeof head);
        // The layout is 8 bytes of head, 8 per record, then the names; four names start at 40.
        // Names must end before offset 600, where the page entries begin, and 1024 bytes leave
        // space for 19 entries of 22 bytes.
        uint32_t text = 8 + 8 * static_cast<uint32_t>(names.size());
        uint32_t entry = 600;
        for (size_t k = 0; k < names.size(); ++k) {
            const uint32_t record[2] = {text, entry};
            std::memcpy(m_image.data() + 8 + 8 * k, record, sizeof record);
            std::memcpy(m_image.data() + text, names[k].c_str(), names[k].size() + 1);
            text += static_cast<uint32_t>(names[k].size()) + 1;
            // The image's index is stored as the entry's x, which is how Override tells the images
            // apart.
            const TPageEntry page{static_cast<int16_t>(k), 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
            std::memcpy(m_image.data() + entry, &page, sizeof page);
            entry += sizeof(TPageEntry);
        }
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        // By now text is the end of the names and serves as the chunk's length. The page entries
        // lie beyond it and are reached by their offsets from the image's start.
        EXPECT_TRUE(EmbeddedImage_Load(m_image.data(), text, m_image.data()));
        ParticleShapes_FindOverrides();
    }
    ~EmbeddedImages()
    {
        // The members are destroyed after this body, so the bytes still exist while the loaded
        // images and overrides are forgotten.
        EmbeddedImage_Reset();
        ParticleShapes_ForgetOverrides();
        GameData_SetImage(nullptr, 0);
    }
    // Which image (its page entry's x) overrides the shape, -1 for none.
    static int32_t Override(int32_t shape)
    {
        const TPageEntry* entry = ParticleShapes_GetOverride(shape);
        return entry != nullptr ? entry->x : -1;
    }

private:
    std::vector<uint8_t> m_image;
};

TEST(ParticleShapeOverrides, TheFirstEmbeddedImageWhoseNameHoldsTheShapesNameReplacesIt)
{
    {
        const EmbeddedImages images({"my_pt_shape_snow_big", "pt_shape_disk", "other", "pt_shape_disk2"});
        EXPECT_EQ(EmbeddedImages::Override(13), 0) << "text before and after the name";
        // Image 3, \"pt_shape_disk2\", holds the name as well, but image 1 comes earlier.
        EXPECT_EQ(EmbeddedImages::Override(1), 1) << "the first of two";
        for (int32_t shape : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
            EXPECT_EQ(EmbeddedImages::Override(shape), -1) << shape;
        }
        EXPECT_EQ(EmbeddedImages::Override(14), -1);
    }
    // The inner scope has ended, so the search now runs with no embedded images loaded.
    ParticleShapes_FindOverrides();
    EXPECT_EQ(EmbeddedImages::Override(13), -1) << "a data file without embedded images overrides nothing";
    EXPECT_STREQ(ParticleShapes_OverrideName(13), "pt_shape_snow");
    EXPECT_EQ(ParticleShapes_OverrideName(14), nullptr);
}

}  // namespace
