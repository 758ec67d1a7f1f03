// Tests of skeleton sprite records: data-file payloads, file pairs, page binding, destruction and queries.
#include "SkeletonTestData.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/SkeletonText.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Harness/FileAreaTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Loads skeleton sprites from hand-built payloads and from file pairs, then checks what the record
// holds. Payload turns two clear texts and a list of page sizes into the stored bytes, Entry makes
// the page entries that give a texture index, and FromText does both for tests that vary only the
// JSON. Most records go into a unique_ptr, while tests that look at destruction delete theirs by
// hand. The file tests write into a scratch bundle and let the loader find the JSON, the atlas and
// the page images there.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first: 64 becomes 40 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The payload as the data-file writer stores it: both texts scrambled, then the page records.
std::vector<uint8_t> Payload(const char* json, const char* atlas, const std::vector<std::pair<uint32_t, uint32_t>>& pages)
{
    // Room for both texts without their terminators, since the scrambler writes straight into the
    // vector's memory. The page records grow the vector only after both texts are in place.
    std::vector<uint8_t> blob(std::strlen(json) + std::strlen(atlas));
    SkeletonText_Scramble(reinterpret_cast<const uint8_t*>(json), static_cast<uint32_t>(std::strlen(json)), blob.data());
    SkeletonText_Scramble(reinterpret_cast<const uint8_t*>(atlas), static_cast<uint32_t>(std::strlen(atlas)),
                          blob.data() + std::strlen(json));
    for (const auto& [width, height] : pages) {
        PutU32(blob, width);
        PutU32(blob, height);
        // Each record is three words, 12 bytes. The third word is the same in every record and no
        // test looks at it.
        PutU32(blob, 0xDEAD);
    }
    return blob;
}

TPageEntry Entry(int16_t texture)
{
    // Value initialisation zeroes the other fields, so only the texture index tells one entry from
    // another.
    TPageEntry entry{};
    entry.texture = texture;
    return entry;
}

TEST(SkeletonText, ScrambleAndRestoreRoundTripFromTheSeedEachTime)
{
    const std::string clear = "{\"bones\": []}";
    std::vector<uint8_t> stored(clear.size());
    SkeletonText_Scramble(reinterpret_cast<const uint8_t*>(clear.data()), static_cast<uint32_t>(clear.size()),
                          stored.data());
    EXPECT_NE(std::string(stored.begin(), stored.end()), clear);
    // The first stored byte is the clear byte plus the seed's low byte, cut to 8 bits by the cast.
    EXPECT_EQ(stored[0], static_cast<uint8_t>('{' + (kSkeletonTextSeed & 0xFF)));
    // One byte longer than the text and filled with 'x', so the string comparison holds only if
    // the restore writes the terminator itself.
    std::vector<char> restored(clear.size() + 1, 'x');
    SkeletonText_Restore(stored.data(), static_cast<uint32_t>(stored.size()), restored.data());
    EXPECT_STREQ(restored.data(), clear.c_str());
}

TEST(SkeletonSprite, PayloadPagesBindEntriesInOrderAndLeaveTheBlobAsStored)
{
    TPageEntry first = Entry(11);
    TPageEntry* entries[] = {&first};
    // The test atlas has two pages, so each case leaves the second page short of either a record
    // or an entry.
    struct PageCase {
        const char* name;
        uint32_t records;
        uint32_t entryCount;
        int32_t secondTexture; // the second page's texture
    };
    const PageCase cases[] = {
        // One record for two pages: the extra page binds the last record.
        {"extra page", 1, 1, 11},
        // Two records but one entry: the record past the entries binds no texture.
        {"record past the entries", 2, 1, -1},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a record for both pages and is cut to the case's count: with 1 only 64 by 32
        // is left, and the atlas's second page has no record of its own.
        std::vector<std::pair<uint32_t, uint32_t>> pages{{64, 32}, {16, 16}};
        pages.resize(c.records);
        std::vector<uint8_t> blob = Payload(kTestSkeleton, kTestAtlas, pages);
        const std::vector<uint8_t> before = blob;
        std::unique_ptr<CSkeletonSprite> sprite(CSkeletonSprite::LoadFromData(
            blob.data(), static_cast<uint32_t>(std::strlen(kTestSkeleton)), static_cast<uint32_t>(std::strlen(kTestAtlas)),
            c.records, entries, c.entryCount));
        // The reader's own error text goes into the failure message, as an invalid record alone
        // doesn't say what was wrong with the JSON.
        ASSERT_TRUE(sprite->IsValid()) << (sprite->json->error != nullptr ? sprite->json->error : "");
        EXPECT_EQ(blob, before); // a restart reads the same stored bytes again
        EXPECT_EQ(sprite->GetAtlasPageCount(), 2);
        EXPECT_EQ(sprite->GetAtlasPageTexture(0), 11);
        EXPECT_EQ(sprite->GetAtlasPageTexture(1), c.secondTexture);
        EXPECT_EQ(sprite->GetAtlasPageTexture(7), 11); // past the last page: the first page's
        EXPECT_TRUE(sprite->IsPremultiplied());
    }
}

TEST(SkeletonSprite, LoadsThroughTheSpriteLoaderOrGivesNothing)
{
    TPageEntry first = Entry(3);
    TPageEntry* entries[] = {&first};
    // Version 1 takes its page size from these words and not from the payload: the 40 comes back
    // as the page's width below. The payload is therefore built without records and the page count
    // is 0.
    const uint32_t v1Page[] = {0, 40, 20};
    std::vector<uint8_t> blob = Payload(kTestSkeleton, kTestAtlas, {});
    CSkeletonSprite* v1 = SpriteSkeleton_Load(1, blob.data(), static_cast<uint32_t>(std::strlen(kTestSkeleton)),
                                              static_cast<uint32_t>(std::strlen(kTestAtlas)), 0, v1Page, entries, 1);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->atlas->pages->width, 40); // the header's size
    EXPECT_EQ(v1->GetAtlasPageTexture(0), 3); // the sprite's first entry: this version names none
    delete v1;

    // The only bone names a parent that isn't in the list, so the skeleton can't be read.
    // SpriteSkeleton_Load then returns null, where CreateFromFile returns a record whose IsValid
    // is false.
    const char* broken = R"({"bones": [{"name": "a", "parent": "nope"}]})";
    std::vector<uint8_t> bad = Payload(broken, kTestAtlas, {{64, 32}});
    EXPECT_EQ(SpriteSkeleton_Load(2, bad.data(), static_cast<uint32_t>(std::strlen(broken)),
                                  static_cast<uint32_t>(std::strlen(kTestAtlas)), 1, v1Page, entries, 1),
              nullptr);
}

TEST(SkeletonSprite, SlotAttachmentNamesAreSortedOnceOverAllSkins)
{
    // The entry count is 0, so no page gets a texture; attachment names come from the JSON alone.
    TPageEntry* entries[] = {nullptr};
    std::vector<uint8_t> blob = Payload(kTestSkeleton, kTestAtlas, {{64, 32}, {16, 16}});
    std::unique_ptr<CSkeletonSprite> sprite(CSkeletonSprite::LoadFromData(
        blob.data(), static_cast<uint32_t>(std::strlen(kTestSkeleton)), static_cast<uint32_t>(std::strlen(kTestAtlas)),
        2, entries, 0));
    ASSERT_TRUE(sprite->IsValid());
    // "torso" is in both the default and the red skin and "alt" only in red: the repeated name is
    // listed once and the result is in alphabetical order.
    EXPECT_EQ(sprite->GetSlotAttachmentNames("torso"), (std::vector<std::string>{"alt", "torso"}));
    EXPECT_EQ(sprite->GetSlotAttachmentNames("skin"), std::vector<std::string>{"skinmesh"});
    // "hand" is a slot without attachments in either skin and "nope" is no slot at all; both give
    // an empty list.
    EXPECT_TRUE(sprite->GetSlotAttachmentNames("hand").empty());
    EXPECT_TRUE(sprite->GetSlotAttachmentNames("nope").empty());
}

// Loads a JSON text with the test atlas and no page entries. The blob and the entry list are
// locals that end with the call, so callers may use what was parsed but nothing that would read
// the payload again.
std::unique_ptr<CSkeletonSprite> FromText(const char* json)
{
    std::vector<uint8_t> blob = Payload(json, kTestAtlas, {{64, 32}, {16, 16}});
    TPageEntry* entries[] = {nullptr};
    return std::unique_ptr<CSkeletonSprite>(CSkeletonSprite::LoadFromData(
        blob.data(), static_cast<uint32_t>(std::strlen(json)), static_cast<uint32_t>(std::strlen(kTestAtlas)), 2,
        entries, 0));
}

// The first box is left -8, top -6, right 9, bottom 2. The torso region starts at 1 - 10 + 1 = -8
// and is 16 wide; upwards it runs from -2 to 6, which flips to -6 and 2. The mesh's last vertex,
// (0, 1) on the turned bone at (10, 5), lands at x 9. The hit box reaches 5 both ways and would
// move the bottom to 5, so it doesn't count.
TEST(SkeletonSprite, SetupBoundsCoverRegionsAndMeshesAndTryEachSkin)
{
    // No default skin: only the skin "other" has the slot's setup attachment.
    const char* skinOnly = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "a"}],
        "skins": [{"name": "other", "attachments": {"s": {"a": {"path": "head", "x": 3, "width": 8, "height": 8}}}}]})";
    const char* nothing = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}]})";
    struct BoundsCase {
        const char* name;
        const char* json;
        bool found;
        float box[4];
    };
    // Corners of the torso region and the mesh's vertices, y down (see the pose tests).
    const BoundsCase cases[] = {
        {"default skin", kTestSkeleton, true, {-8, -6, 9, 2}},
        {"another skin", skinOnly, true, {-1, -4, 7, 4}},
        {"nothing attached", nothing, false, {}},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSprite sprite;
        sprite.skeleton = FromText(c.json).release();
        ASSERT_TRUE(sprite.skeleton->IsValid());
        float box[4] = {};
        ASSERT_EQ(SpriteSkeleton_GetBounds(sprite, box), c.found);
        // When no bounds are expected the box is not compared at all; only the false result
        // matters.
        for (int i = 0; c.found && i < 4; ++i)
            EXPECT_FLOAT_EQ(box[i], c.box[i]) << i;
    }
}

class SkeletonFileTest : public FileAreaTest {};

// A page image of 16 header bytes, the tag, both sizes and a zero word, then four bytes of 0xFF
// per pixel: 32 by 16 gives 16 + 2048 = 2064 bytes.
std::string RawPage(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes = {'R', 'A', 'W', ' '};
    PutU32(bytes, width);
    PutU32(bytes, height);
    PutU32(bytes, 0);
    bytes.resize(16 + width * height * 4, 0xFF);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(SkeletonFileTest, FilePairLoadsWithDecodedPagesAndFreesOnlyItsOwnTextures)
{
    ASSERT_TRUE(m_bundle.WriteFile("hero.json", kTestSkeleton));
    ASSERT_TRUE(m_bundle.WriteFile("hero.atlas", kTestAtlas));
    ASSERT_TRUE(m_bundle.WriteFile("body.png", RawPage(32, 16))); // "RAW " despite its name; smaller than declared
    // extra.png is missing: that page gets no texture, and the skeleton still loads. A path without
    // separator is all name, in the bundle.
    auto* sprite = CSkeletonSprite::CreateFromFile("hero.json", -1);
    ASSERT_TRUE(sprite->IsValid());
    spAtlasPage* body = sprite->atlas->pages;
    EXPECT_EQ(body->width, 32); // the decoded size
    EXPECT_EQ(body->height, 16);
    EXPECT_EQ(body->next->rendererObject, nullptr);
    // Read before the delete, because afterwards the record can't be asked which texture it had.
    const int32_t texture = sprite->GetAtlasPageTexture(0);
    EXPECT_GE(texture, 0);
    EXPECT_NE(GR_Texture_Find(texture), nullptr);
    delete sprite;
    EXPECT_EQ(GR_Texture_Find(texture), nullptr);
}

TEST_F(SkeletonFileTest, ShortRawPagesAndMissingFilesGiveNoTextureOrNoData)
{
    ASSERT_TRUE(m_bundle.WriteFile("hero.json", kTestSkeleton));
    ASSERT_TRUE(m_bundle.WriteFile("hero.atlas", kTestAtlas));
    // The header still promises 32 by 16, which needs 2064 bytes, but only 100 are there. The page
    // is refused as a whole, so its size isn't taken over from the image as it is in the test
    // above.
    ASSERT_TRUE(m_bundle.WriteFile("body.png", RawPage(32, 16).substr(0, 100))); // pixels cut short
    std::unique_ptr<CSkeletonSprite> sprite(CSkeletonSprite::CreateFromFile("hero.json", -1));
    ASSERT_TRUE(sprite->IsValid());
    EXPECT_EQ(sprite->atlas->pages->rendererObject, nullptr);
    EXPECT_EQ(sprite->atlas->pages->width, 64); // the atlas's size stays
    // Missing files still give a record, so the caller has to ask IsValid and also has to free it.
    std::unique_ptr<CSkeletonSprite> missing(CSkeletonSprite::CreateFromFile("nobody.json", -1));
    EXPECT_FALSE(missing->IsValid());
}

} // namespace
