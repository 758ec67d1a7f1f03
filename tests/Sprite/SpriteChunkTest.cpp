// Tests the sprite chunk: writer-built SPRT records through the data-file loader, their damage, and the frame-entry check.
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Support/KeyHash.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Three entries: two frames of a sprite and one more.
const std::vector<DataFileTPageEntry> kEntries(3);

// A 16 x 8 record whose box covers the whole frame, with inclusive edges. Frames are given as
// writer labels such as "tpag:0". Tests alter the returned record before building an image from
// it.
DataFileSprite Bitmap(const std::string& name, std::vector<std::string> frames)
{
    DataFileSprite sprite;
    sprite.name = name;
    sprite.width = 16;
    sprite.height = 8;
    sprite.bboxRight = 15;
    sprite.bboxBottom = 7;
    sprite.frames = std::move(frames);
    return sprite;
}

// Builds a small data file in memory and puts it through the real loader. Sprites keep pointers
// into the image, so the fixture holds the bytes for as long as they are loaded.
class SpriteChunkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Keeps collection from running on a thread of its own beside the test.
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Reset();
    }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        // The sprite table is started afresh first, while the image its frames point into is still
        // loaded.
        Sprite_Init();
        GameFile_Unload();
        CodeChunks_ForgetPatchedImage();
    }

    // Entry repeats these writer calls to find offsets, so a change to the chunks or their order
    // here must be made there too.
    std::vector<uint8_t> Build(const std::vector<DataFileSprite>& sprites)
    {
        DataFileWriter writer;
        writer.AddHeader(DataFileHeader{});
        writer.AddSprites(sprites);
        writer.AddTexturePageEntries(kEntries);
        return writer.Finish();
    }

    bool LoadImage(std::vector<uint8_t> image)
    {
        // The reset has to come before the assignment, which releases the old image's bytes. The
        // chunks are loaded only if the first pass over the image succeeds.
        Reset();
        m_image = std::move(image);
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    bool Load(const std::vector<DataFileSprite>& sprites) { return LoadImage(Build(sprites)); }

    // The image address of a TPAG entry of the loaded image.
    const TPageEntry* Entry(const std::vector<DataFileSprite>& sprites, int k)
    {
        // The image is written a second time just to learn where its labels fall. The result is
        // right only if sprites are the same records that were last loaded, since the offset is
        // applied to m_image.
        DataFileWriter writer;
        writer.AddHeader(DataFileHeader{});
        writer.AddSprites(sprites);
        writer.AddTexturePageEntries(kEntries);
        writer.Finish();
        return reinterpret_cast<const TPageEntry*>(m_image.data() + writer.LabelOffset("tpag:" + std::to_string(k)));
    }

    std::vector<uint8_t> m_image;
};

// Follows the table from load through deletion and addition: slots keep their indices, and a name
// leads to the sprite that took it last.
TEST_F(SpriteChunkTest, SlotsNamesAndTheTableAfterADeletion)
{
    DataFileSprite empty;
    // An absent record still takes a slot, so there are three slots but two sprites, and spr_c
    // keeps index 2.
    empty.present = false;
    const std::vector<DataFileSprite> sprites = {Bitmap("spr_a", {"tpag:0"}), empty, Bitmap("spr_c", {"tpag:1"})};
    ASSERT_TRUE(Load(sprites));
    EXPECT_EQ(Sprite_SlotCount(), 3);
    EXPECT_EQ(Sprite_DataFileCount(), 3);
    EXPECT_EQ(Sprite_Count(), 2);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_c"), 2);
    EXPECT_EQ(Sprite_Get(2)->index, 2);
    EXPECT_STREQ(Sprite_Get(2)->name, "spr_c");
    EXPECT_EQ(Sprite_Get(2)->fromDataFile, 1);
    EXPECT_EQ(Sprite_Find("spr_b"), -1);

    ASSERT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Find("spr_a"), -1);
    // The new sprite goes to the end, at 3, and not into slot 0, which has just been freed.
    EXPECT_EQ(Sprite_AddNew(nullptr), 3);
    EXPECT_STREQ(Sprite_GetName(3), "__newsprite3");
    EXPECT_EQ(Sprite_Find("__newsprite3"), 3);
    std::vector<int32_t> indices;
    Sprite_ListIndices(indices);
    // Slot 0 was deleted and slot 1 was empty from the start, so neither is listed.
    EXPECT_EQ(indices, (std::vector<int32_t>{2, 3}));
    EXPECT_FALSE(Sprite_Delete(0));

    // A sprite added under a taken name takes the name over; deleting the older one leaves it so.
    EXPECT_EQ(Sprite_AddNew("spr_c"), 4);
    EXPECT_EQ(Sprite_Find("spr_c"), 4);
    ASSERT_TRUE(Sprite_Delete(2));
    EXPECT_EQ(Sprite_Find("spr_c"), 4);
}

TEST_F(SpriteChunkTest, HeaderFormsPlaceTheFramesAndSpeed)
{
    struct Case {
        const char* form;
        uint32_t version;
        bool zeroWord;
        float speed;  // read only with the extended header
    };
    // The first two forms carry no speed, so their sprites get 30. The three versions of the
    // extended header store one.
    const Case cases[] = {
        {"plain", 0, false, 30.0f}, {"frame word 0", 0, true, 30.0f}, {"version 1", 1, false, 15.0f},
        {"version 2", 2, false, 15.0f}, {"version 3", 3, false, 15.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // The frames name entries 2 and 0, out of table order, so a loader that took entries in
        // sequence would be caught.
        DataFileSprite sprite = Bitmap("spr", {"tpag:2", "tpag:0"});
        sprite.headerVersion = c.version;
        sprite.zeroFrameWord = c.zeroWord;
        sprite.xorigin = 4;
        sprite.yorigin = 3;
        ASSERT_TRUE(Load({sprite}));
        const CSprite* loaded = Sprite_Get(0);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->frameCount, 2);
        EXPECT_EQ(loaded->tpes[0], Entry({sprite}, 2));
        EXPECT_EQ(loaded->tpes[1], Entry({sprite}, 0));
        // Frame -1 wraps round to the last frame, which is frame 1 and therefore entry 0.
        EXPECT_EQ(loaded->GetTexture(-1), reinterpret_cast<intptr_t>(Entry({sprite}, 0)));
        EXPECT_EQ(loaded->playbackSpeed, c.speed);
        EXPECT_EQ(loaded->width, 16);
        EXPECT_EQ(loaded->bbox[BOX_RIGHT], 15.0f);
        EXPECT_EQ(loaded->bbox[BOX_BOTTOM], 7.0f);
        // Corners from (4, 3): the farthest is (16, 8) at sqrt(144 + 25) = 13.
        EXPECT_EQ(loaded->boundingRadius, 13);
    }
}

// As many masks as frames means one for each; a single mask for two frames is shared. The fill
// bytes 0x11 and 0x22 tell which mask a lookup returned.
TEST_F(SpriteChunkTest, MaskCountsChooseSeparateMasks)
{
    // A 16 x 8 box: rows of 2 bytes, 8 rows.
    const std::vector<uint8_t> first(16, 0x11);
    const std::vector<uint8_t> second(16, 0x22);
    DataFileSprite both = Bitmap("spr", {"tpag:0", "tpag:1"});
    both.masks = {first, second};
    ASSERT_TRUE(Load({both}));
    EXPECT_EQ(Sprite_Get(0)->separateMasks, 1);
    EXPECT_EQ(Sprite_Get(0)->dataMaskCount, 2);
    EXPECT_EQ(*Sprite_Get(0)->GetCollisionMask(1), 0x22);
    // Mask lookups wrap as frame lookups do: -1 is the last frame.
    EXPECT_EQ(*Sprite_Get(0)->GetCollisionMask(-1), 0x22);

    DataFileSprite shared = Bitmap("spr", {"tpag:0", "tpag:1"});
    shared.masks = {first};
    ASSERT_TRUE(Load({shared}));
    EXPECT_EQ(Sprite_Get(0)->separateMasks, 0);
    EXPECT_EQ(*Sprite_Get(0)->GetCollisionMask(1), 0x11);

    ASSERT_TRUE(Load({Bitmap("spr", {"tpag:0"})}));
    EXPECT_EQ(Sprite_Get(0)->GetCollisionMask(0), nullptr);
    // A record without masks still counts as having separate ones, so callers must check the mask
    // pointer itself for null.
    EXPECT_EQ(Sprite_Get(0)->separateMasks, 1);
}

TEST_F(SpriteChunkTest, StoredMasksServeOnlyTheBoxTheyWereStoredFor)
{
    // A 16 x 8 box: rows of 2 bytes, 8 rows; column 0 of every row solid.
    DataFileSprite masked = Bitmap("spr", {"tpag:0"});
    masked.masks = {std::vector<uint8_t>{0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00,
                                         0x80, 0x00, 0x80, 0x00}};
    ASSERT_TRUE(Load({masked}));
    CSprite& sprite = *Sprite_Get(0);
    // Copied out because the box in the sprite is overwritten further down, and the original is
    // needed to put it back.
    const float stored[4] = {sprite.bbox[0], sprite.bbox[1], sprite.bbox[2], sprite.bbox[3]};
    const uint8_t* mask = sprite.GetCollisionMask(0);
    ASSERT_NE(mask, nullptr);
    // Probes column 0 in the last row, then column 1 in the first: only the first column is solid,
    // so both the row step and the bit order are tested.
    EXPECT_TRUE(sprite.PointInMask(stored[0], stored[1] + 7.0f, mask, 1.0f, 1.0f, false));
    EXPECT_FALSE(sprite.PointInMask(stored[0] + 1.0f, stored[1], mask, 1.0f, 1.0f, false));

    // A new mask request on the data file's entries keeps the box and the stored masks.
    const float unused[4] = {};
    Sprite_SetCollisionMask(sprite, true, SPRITE_BBOX_FULL_IMAGE, unused, SPRITE_MASK_PRECISE, 0);
    EXPECT_EQ(sprite.GetCollisionMask(0), mask);

    // A larger manual box would read the stored block past its end: the sprite collides without masks.
    sprite.bboxMode = SPRITE_BBOX_MANUAL;
    // This box is 32 x 16: 4 bytes by 16 rows is 64 bytes, while the stored mask has 16.
    const float larger[4] = {stored[0], stored[1], stored[2] + 16.0f, stored[3] + 8.0f};
    Sprite_SetBoundingBox(sprite, larger);
    EXPECT_EQ(sprite.GetCollisionMask(0), nullptr);
    Sprite_SetBoundingBox(sprite, stored);
    // The very same pointer comes back, so the larger box only set the stored mask aside and did
    // not discard it.
    EXPECT_EQ(sprite.GetCollisionMask(0), mask);
}

TEST_F(SpriteChunkTest, DamagedRecordsFailNamingTheSlot)
{
    struct Case {
        // Serves both as the trace label and as the text expected after the slot number in the
        // error, so it must match the loader's wording.
        const char* what;
        std::function<void(DataFileSprite&)> damage;
    };
    const Case cases[] = {
        {"the version", [](DataFileSprite& s) { s.headerVersion = 4; }},
        {"the kind", [](DataFileSprite& s) { s.kind = 5; }},
        // The box asks 100001 rows of 2 bytes: past the end of the image.
        {"the masks", [](DataFileSprite& s) {
             s.bboxBottom = 100000;
             s.masks = {std::vector<uint8_t>(4, 0)};
         }},
        {"the mask size", [](DataFileSprite& s) {
             // A right edge at -5 lies left of the box's left edge, so no mask size can be worked
             // out from it.
             s.bboxRight = -5;
             s.masks = {std::vector<uint8_t>(4, 0)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sound record fills slot 0, so the message has to name slot 1 and the loader must have
        // got past the first.
        DataFileSprite sprite = Bitmap("spr_ok", {"tpag:0"});
        DataFileSprite bad = Bitmap("spr_bad", {"tpag:1"});
        c.damage(bad);
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_FALSE(Load({sprite, bad}));
        EXPECT_TRUE(errors.Contains("SPRT: sprite 1: " + std::string(c.what))) << errors.Text();
    }
}

TEST_F(SpriteChunkTest, AFrameTPAGDoesNotListBecomesNull)
{
    // The second frame points at the sprite record itself: inside the image, but no entry.
    ConsoleCapture errors(&ErrorConsole);
    // A bad frame does not fail the load: the sprite stays usable, with null in that frame's
    // place.
    ASSERT_TRUE(Load({Bitmap("spr_odd", {"tpag:0", "sprt:0"})}));
    EXPECT_NE(Sprite_Get(0)->tpes[0], nullptr);
    EXPECT_EQ(Sprite_Get(0)->tpes[1], nullptr);
    EXPECT_TRUE(errors.Contains("SPRT: sprite 0 (spr_odd): frame 1 is not a texture-page entry")) << errors.Text();
    // A null frame has no texture and gives -1, not the address 0.
    EXPECT_EQ(Sprite_Get(0)->GetTexture(1), -1);
}

// An empty name is replaced by one built from the slot number, and the sprite can then be found by
// it like any other.
TEST_F(SpriteChunkTest, AnUnnamedRecordIsNamedByItsSlot)
{
    ConsoleCapture debug(&DebugConsole);
    ASSERT_TRUE(Load({Bitmap("spr_a", {"tpag:0"}), Bitmap("", {"tpag:1"})}));
    EXPECT_STREQ(Sprite_GetName(1), "__newsprite1");
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    EXPECT_TRUE(debug.Contains("SPRT: sprite 1 has no name; named __newsprite1"));
}

// Finds two names whose hashes agree in their low 31 bits, then checks that lookup and deletion
// still go by the full name.
TEST_F(SpriteChunkTest, NamesWhoseHashesAreAlikeStayApart)
{
    std::unordered_map<uint32_t, std::string> seen;
    std::string first;
    std::string second;
    // Ends at the first pair that collides. If hashes spread evenly over 2^31 values, that takes
    // about 58,000 names on average.
    for (int i = 0; second.empty(); ++i) {
        const std::string name = "spr_" + std::to_string(i);
        const uint32_t hash = HashMap_StringHash(name.c_str()) & 0x7FFFFFFF;
        // emplace leaves an existing entry alone, so on a collision at->second is still the
        // earlier name.
        auto [at, added] = seen.emplace(hash, name);
        if (!added) {
            first = at->second;
            second = name;
        }
    }
    ASSERT_TRUE(Load({Bitmap(first, {"tpag:0"}), Bitmap(second, {"tpag:1"})}));
    EXPECT_EQ(Sprite_Find(first.c_str()), 0);
    EXPECT_EQ(Sprite_Find(second.c_str()), 1);
    // Deleting one of the pair must remove only its own entry, although the other has the same
    // hash.
    ASSERT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Find(first.c_str()), -1);
    EXPECT_EQ(Sprite_Find(second.c_str()), 1);
}

TEST_F(SpriteChunkTest, SkeletonFromTheWriterLoadsWithItsSetupBox)
{
    const std::string atlas = "body.png\nsize: 32, 32\nsquare\n  xy: 0, 0\n  size: 10, 10\n";
    // One bone; a 10 x 10 region 3 to the right and 4 up of it.
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root",
        "attachment": "square"}], "skins": [{"name": "default", "attachments": {"s": {"square": {"x": 3, "y": 4,
        "width": 10, "height": 10}}}}], "animations": {"idle": {}}})";
    DataFileSprite skeleton = Bitmap("spr_bones", {});
    skeleton.kind = 2;
    skeleton.payloadWords = DataFile_SkeletonPayload(json, atlas, {{32, 32}});
    ASSERT_TRUE(Load({skeleton}));
    CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite->skeleton, nullptr);
    // A skeleton that fails to parse can still load as a sprite, so the load succeeding is not
    // enough: the error count shows the data was read.
    EXPECT_EQ(Skeleton_ErrorCount(), 0);
    EXPECT_EQ(sprite->skeleton->GetAtlasPageCount(), 1);
    // A full-image box of a skeleton is its setup pose's: the room's y runs down, so the region spans
    // y -9 to 1 there.
    Sprite_SetBoundingBoxMode(*sprite, SPRITE_BBOX_FULL_IMAGE);
    // The region is centred on its attachment point, so it runs from 3 - 5 = -2 to 3 + 5 = 8
    // across.
    EXPECT_FLOAT_EQ(sprite->bbox[BOX_LEFT], -2);
    EXPECT_FLOAT_EQ(sprite->bbox[BOX_TOP], -9);
    EXPECT_FLOAT_EQ(sprite->bbox[BOX_RIGHT], 8);
    EXPECT_FLOAT_EQ(sprite->bbox[BOX_BOTTOM], 1);
}

TEST_F(SpriteChunkTest, SkeletonWithoutDataIsReportedAndCounted)
{
    DataFileSprite skeleton = Bitmap("spr_bones", {});
    skeleton.kind = 2;
    // No pages; format 2, an unread word, JSON and atlas of 0 bytes, no page records.
    skeleton.payloadWords = {0, 2, 0, 0, 0, 0};
    ConsoleCapture release(&ReleaseConsole);
    // Empty skeleton data is an error report and not a failed load. Two such sprites are loaded to
    // see the count reach 2.
    ASSERT_TRUE(Load({skeleton, skeleton}));
    EXPECT_EQ(Sprite_Get(0)->frameCount, SPRITE_SKELETON_FRAME_COUNT);
    EXPECT_EQ(Skeleton_ErrorCount(), 2);
    const std::string bangs(77, '!');
    // The whole banner is compared as one block, so its line breaks and the length of its rows
    // matter.
    const std::string report = bangs + "\n" + bangs + "\nSpine Error Detected: spr_bones - \n" + bangs + "\n" + bangs + "\n";
    EXPECT_NE(release.Text().find(report), std::string::npos) << release.Text();
    // The second report quotes the first one's text.
    EXPECT_STREQ(Skeleton_LastError(), "Spine Error Detected: spr_bones - Spine Error Detected: spr_bones - \n\n");

    // Here the JSON claims 4096 bytes that the record does not hold. That is damage to the file,
    // so unlike empty data it fails the load.
    skeleton.payloadWords = {0, 2, 0, 0x1000, 0, 0};
    EXPECT_FALSE(Load({skeleton}));
}

TEST_F(SpriteChunkTest, NineSliceBlockGivesTheSettings)
{
    DataFileSprite sprite = Bitmap("spr_panel", {"tpag:0"});
    // The words are the presence flag's companions in file order: left, top, right, bottom, the
    // enabled word, then the five tile modes.
    sprite.nineSliceWords = {1, 2, 3, 4, 1, 0, 1, 2, 3, 4};
    ASSERT_TRUE(Load({sprite}));
    const CNineSliceData* settings = Sprite_Get(0)->nineSlice;
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->left, 1);
    EXPECT_EQ(settings->top, 2);
    EXPECT_EQ(settings->right, 3);
    EXPECT_EQ(settings->bottom, 4);
    EXPECT_TRUE(Sprite_Get(0)->HasEnabledNineSlice());
    EXPECT_EQ(settings->tilemode[4], 4);
    // Loaded settings begin with the cache marked stale.
    EXPECT_EQ(settings->cacheDirty, 1);
}

// Overwrites each byte of the sprite chunk in turn with three values and loads the result. Either
// outcome is accepted, but the table must be consistent afterwards. The three records cover masks
// with nine-slice, a plain bitmap and a skeleton, so their different fields are all reached.
TEST_F(SpriteChunkTest, EveryDamagedByteLoadsOrFails)
{
    DataFileSprite masked = Bitmap("spr_m", {"tpag:0", "tpag:1"});
    masked.masks = {std::vector<uint8_t>(16, 0x0F), std::vector<uint8_t>(16, 0xF0)};
    masked.nineSliceWords = {2, 2, 2, 2, 1, 0, 0, 0, 0, 0};
    DataFileSprite skeleton = Bitmap("spr_s", {});
    skeleton.kind = 2;
    skeleton.payloadWords = {1, 0, 2, 0, 4, 4, 1, 0x41414141, 0x42424242, 8, 8, 0};
    const std::vector<uint8_t> image = Build({masked, Bitmap("spr_p", {"tpag:2"}), skeleton});
    const uint32_t chunk = DataFile_FindChunk(image, "SPRT");
    // A chunk starts with a 4-byte tag and a 4-byte length, so its contents begin at 8 and the
    // length is read at 4. The header itself is not damaged.
    const uint32_t end = chunk + 8 + DataFile_ReadU32(image, chunk + 4);
    const uint8_t values[] = {0x00, 0x7F, 0xFF};
    ConsoleCapture errors(&ErrorConsole);
    ConsoleCapture release(&ReleaseConsole);
    int failed = 0;
    for (uint32_t at = chunk + 8; at < end; ++at) {
        for (uint8_t value : values) {
            // Each round starts from a fresh copy, so exactly one byte is changed at a time.
            std::vector<uint8_t> damaged = image;
            damaged[at] = value;
            failed += LoadImage(std::move(damaged)) ? 0 : 1;
            // This runs after failed loads too: any sprite left in the table must know its own
            // slot and have a name.
            for (int32_t i = 0; i < Sprite_SlotCount(); ++i) {
                if (const CSprite* sprite = Sprite_Get(i)) {
                    ASSERT_EQ(sprite->index, i);
                    ASSERT_NE(sprite->name, nullptr);
                }
            }
        }
    }
    // If no load failed, the damage would not have reached anything the loader checks, and the
    // loop would prove little.
    EXPECT_GT(failed, 0);
}

}  // namespace
