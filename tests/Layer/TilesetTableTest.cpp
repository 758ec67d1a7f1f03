// The tile-set table from BGND: both record versions, empty entries, names and lookups, deletion, damaged records.
#include "LayerBuiltinFixture.h"

#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Runner/GameFile.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A 4 x 2 tile set of 16-pixel tiles with two frames per tile, on an entry of original size 80 x 40.
DataFileTileset Grass()
{
    // Three tiles of two frames make the six table entries, tile 1 owning entries 2 and 3.
    // Separators and borders differ between x and y, so a reader that swapped the axes would be
    // noticed.
    DataFileTileset t;
    t.name = "ts_grass";
    t.smooth = true;
    t.pageEntry = 0;
    t.tileWidth = 16;
    t.tileHeight = 16;
    t.separatorX = 1;
    t.separatorY = 2;
    t.borderX = 2;
    t.borderY = 3;
    t.columns = 4;
    t.frameCount = 2;
    t.tileCount = 3;
    t.reserved = 7;
    t.frameLength = 100000;
    t.frames = {0, 0, 1, 2, 3, 0};
    return t;
}

// All three width and height pairs are equal and every offset is 0, so the size a tile set reports
// is simply the one passed in.
DataFileTPageEntry Entry(int16_t originalWidth, int16_t originalHeight)
{
    return DataFileTPageEntry{{0, 0, originalWidth, originalHeight, 0, 0, originalWidth, originalHeight, originalWidth,
                               originalHeight, 0}};
}

// Starts without tile sets: each test fills m_tilesets, and m_entries where page entries are used,
// before calling Load. The table outlives the fixture, so TearDown empties it after the base has
// finished.
class TilesetTableTest : public LayerGameTest {
protected:
    void TearDown() override
    {
        LayerGameTest::TearDown();
        Background_FreeAll();
    }
};

// Loads four slots at once: a full record, a version 1 record, an empty slot and a record without
// a page entry. Lookups by index, by name and by listing must agree on which of them exist.
TEST_F(TilesetTableTest, RecordsOfBothVersionsAndEmptyEntriesLoad)
{
    DataFileTileset old;
    old.name = "ts_old";
    old.version = 1;
    old.pageEntry = 1;
    DataFileTileset bare = Grass();
    bare.name = "ts_bare";
    bare.pageEntry = -1;
    m_tilesets = {Grass(), old, Grass(), bare};
    // Slot 2 is marked absent but keeps its index, so ts_bare stays at 3 and the count below is
    // still 4.
    m_tilesetPresent = {true, true, false, true};
    m_entries = {Entry(80, 40), Entry(12, 9)};
    Load(1);

    EXPECT_EQ(Background_Count(), 4);
    const CBackground* grass = Background_Get(0);
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass->GetWidth(), 80);
    EXPECT_EQ(grass->GetHeight(), 40);
    EXPECT_TRUE(grass->smooth);
    EXPECT_FALSE(grass->transparent);
    // Both lists must keep the same order and length, since std::equal is told only where the
    // first one ends.
    const int32_t geometry[] = {grass->tileWidth,  grass->tileHeight,  grass->tileSeparatorX, grass->tileSeparatorY,
                                grass->tileBorderX, grass->tileBorderY, grass->tileColumns,    grass->frameCount,
                                grass->tileCount,   grass->reserved};
    const int32_t expected[] = {16, 16, 1, 2, 2, 3, 4, 2, 3, 7};
    EXPECT_TRUE(std::equal(std::begin(geometry), std::end(geometry), std::begin(expected)));
    EXPECT_EQ(grass->frameLength, 100000);
    // The table is read in place: tile 1's second frame is entry 1 x 2 + 1.
    EXPECT_EQ(grass->FrameEntry(3), 2u);
    // The table holds entries 0 to 5, so 6 is the first index past it and is answered with 0
    // instead of being read.
    EXPECT_EQ(grass->FrameEntry(6), 0u) << "outside the table";
    // The texture value of a tile set with a page entry is that entry's address, so converting it
    // back must give the same entry.
    EXPECT_EQ(GR_TPE_FromAddress(grass->GetTexture()), grass->pageEntry) << "the entry TPAG loaded";

    const CBackground* older = Background_Get(1);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->GetWidth(), 12);
    EXPECT_EQ(older->tileWidth, 0) << "version 1 has no tiles";
    EXPECT_EQ(older->tileCount, 0);
    EXPECT_EQ(older->reserved, -1);

    EXPECT_FALSE(Background_Exists(2));
    const CBackground* bareRecord = Background_Get(3);
    ASSERT_NE(bareRecord, nullptr);
    EXPECT_EQ(bareRecord->GetWidth(), 0) << "no page entry: no size";
    EXPECT_EQ(bareRecord->GetTexture(), -1);

    struct NameCase {
        int32_t index;
        const char* name;
    };
    // The empty slot 2, the negative index and index 4, one past the end, all get the same
    // placeholder name and not a null pointer.
    const NameCase names[] = {{0, "ts_grass"}, {1, "ts_old"}, {2, "<undefined>"}, {3, "ts_bare"},
                              {-1, "<undefined>"}, {4, "<undefined>"}};
    for (const NameCase& c : names) {
        EXPECT_STREQ(Background_GetName(c.index), c.name) << c.index;
    }
    // The empty entry's record is still in the file, yet it is skipped: the last grass is not found.
    EXPECT_EQ(Background_Find("ts_grass"), 0);
    EXPECT_EQ(Background_Find("ts_bare"), 3);
    // Names are matched with their exact case, unlike the layer names in the tilemap lookup.
    EXPECT_EQ(Background_Find("TS_BARE"), -1);
    std::vector<int32_t> ids;
    Background_ListIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 3}));
}

// Uses the general asset lookup, which reports the kind of asset along with its index.
TEST_F(TilesetTableTest, AssetsByNameFindTileSetsAfterSprites)
{
    m_tilesets = {Grass(), Grass()};
    m_tilesets[1].name = "ts_water";
    m_entries = {Entry(8, 8)};
    Load(1);
    // Starts at a value that is no result, so the check below shows that the lookup wrote the type
    // itself.
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("ts_water", &type), 1);
    EXPECT_EQ(type, ASSET_TYPE_TILESET);
    EXPECT_STREQ(Asset_GetName(1, ASSET_TYPE_TILESET), "ts_water");
    // Past the end this function answers null, where Background_GetName gives a placeholder;
    // callers have to handle the two differently.
    EXPECT_EQ(Asset_GetName(2, ASSET_TYPE_TILESET), nullptr);
    Background_Delete(1);
    EXPECT_EQ(Asset_FindByName("ts_water", &type), -1);
}

// Deleting answers true only when a tile set was really removed. A slot already emptied and the
// indexes -1 and 3, just outside the three loaded, all answer false.
TEST_F(TilesetTableTest, DeletingTwiceAnswersFalseAlsoThroughATextureGroup)
{
    m_tilesets = {Grass(), Grass(), Grass()};
    m_entries = {Entry(8, 8)};
    Load(1);
    EXPECT_TRUE(Background_Delete(0));
    EXPECT_FALSE(Background_Delete(0));
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
    EXPECT_FALSE(Background_Delete(-1));
    EXPECT_FALSE(Background_Delete(3));

    int32_t group = -1;
    TextureGroupInfo* added = TextureGroup_Alloc(&group);
    ASSERT_NE(added, nullptr);
    added->kind = kGroupAdded;
    // The group must still remove tile set 2 although 0 has gone already. Tile set 1 is not listed
    // and has to survive.
    added->tilesets = {2, 0};  // one already gone
    EXPECT_TRUE(TextureGroup_Delete(group));
    EXPECT_FALSE(Background_Exists(2));
    EXPECT_TRUE(Background_Exists(1));
    // The group's deletion emptied this slot, so a direct one finds nothing left to remove.
    EXPECT_FALSE(Background_Delete(2));
}

// Unloading must empty the table itself, without waiting for the fixture. TearDown frees it once
// more afterwards, so freeing an empty table has to work.
TEST_F(TilesetTableTest, UnloadingTheGameEmptiesTheTable)
{
    m_tilesets = {Grass()};
    m_entries = {Entry(8, 8)};
    Load(1);
    ASSERT_TRUE(Background_Exists(0));
    GameFile_Unload();
    EXPECT_EQ(Background_Count(), 0);
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
}

// Unusable geometry does not lose the tile set: the record stays, but its tile fields are all
// cleared, so later code finds no tiles instead of dividing by a bad size.
TEST_F(TilesetTableTest, UnusableTileGeometryLeavesNoTiles)
{
    struct Case {
        const char* what;
        void (*spoil)(DataFileTileset&);
    };
    // Each case spoils a single field of an otherwise valid record. A frame count of 0 is unusable
    // here because the record still claims three tiles.
    const Case cases[] = {
        {"tile width 0", [](DataFileTileset& t) { t.tileWidth = 0; }},
        {"negative tile height", [](DataFileTileset& t) { t.tileHeight = -16; }},
        {"no columns", [](DataFileTileset& t) { t.columns = 0; }},
        {"no frames with tiles", [](DataFileTileset& t) { t.frameCount = 0; }},
        {"negative tile count", [](DataFileTileset& t) { t.tileCount = -3; }},
    };
    for (const Case& c : cases) {
        DataFileTileset spoilt = Grass();
        c.spoil(spoilt);
        m_tilesets = {spoilt};
        m_entries = {Entry(8, 8)};
        // Has to be in place before Load, which is when the message is printed.
        ConsoleCapture console(&DebugConsole);
        Load(1);
        const CBackground* record = Background_Get(0);
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->tileWidth, 0) << c.what;
        EXPECT_EQ(record->tileCount, 0) << c.what;
        EXPECT_EQ(record->frameCount, 0) << c.what;
        EXPECT_EQ(record->FrameEntry(0), 0u) << c.what;
        EXPECT_TRUE(console.Contains("BGND: tile set 0 has unusable tile geometry")) << c.what;
        // Each case needs a newly loaded game, so teardown and setup are run by hand. The setup
        // after the last case is matched by the TearDown that the test framework calls itself.
        LayerGameTest::TearDown();
        SetUp();
    }
}

// Overwrites four bytes in the machine's byte order. It copies because the offset need not be
// aligned, and it checks no bounds: at + 4 must not exceed the image size.
void PutU32(std::vector<uint8_t>& image, uint32_t at, uint32_t value)
{
    std::memcpy(image.data() + at, &value, sizeof value);
}

// Damages one value per case in a finished image. Unlike bad geometry, which only costs the tiles,
// an offset or count that leads outside the image must stop the load and leave the table empty.
TEST_F(TilesetTableTest, RecordsReachingOutsideTheImageFailTheLoad)
{
    // Offsets from the record's start; the list's count and first offset lie just before it.
    struct Case {
        const char* what;
        int32_t at;  // relative to the record
        bool imageRelative;  // the value counts back from the image's end
        uint32_t value;
        const char* message;
    };
    // The record case starts 2 bytes before the image's end, and the entry case starts inside the
    // image but runs past it. In the last case 0x7FFFFFFF tiles of two frames make 4294967294
    // entries, whose size in bytes no longer fits in 32 bits.
    const Case cases[] = {
        {"a count beyond the chunk", -8, false, 0x0FFFFFFF, "BGND: the tile set list"},
        {"a record beyond the image", -4, true, 2, "BGND: tile set 0: the record"},
        {"a name beyond the image", 0, false, 0xFFFFFFF0, "BGND: tile set 0: the name"},
        {"an entry across the image's end", 16, true, 10, "BGND: tile set 0: the page entry"},
        {"a frame table of 2^32 entries", 56, false, 0x7FFFFFFF, "BGND: tile set 0: the animation table"},
    };
    for (const Case& c : cases) {
        m_tilesets = {Grass()};
        m_entries = {Entry(8, 8)};
        // The patch needs the writer's labels to find the record, so offsets are not fixed in the
        // test. It holds the case by reference, which is valid because Load runs within the same
        // round of the loop.
        m_patch = [&c](std::vector<uint8_t>& image, const DataFileWriter& writer) {
            const uint32_t record = writer.LabelOffset("bgnd:0");
            const uint32_t value = c.imageRelative ? static_cast<uint32_t>(image.size()) - c.value : c.value;
            // The sum is made in signed 64 bits because the count and the first offset lie before
            // the record: a record at 1000 with -8 gives 992.
            PutU32(image, static_cast<uint32_t>(static_cast<int64_t>(record) + c.at), value);
        };
        m_loadFails = true;
        ConsoleCapture console(&ErrorConsole);
        Load(1);
        EXPECT_TRUE(console.Contains(c.message)) << c.what << ": " << console.Text();
        EXPECT_EQ(Background_Count(), 0) << c.what;
        LayerGameTest::TearDown();
        SetUp();
    }
}

// Compares three tile sets: one with animated tiles, one whose tiles only show themselves, and one
// without a page entry.
TEST_F(TilesetTableTest, InfoListsTheGeometryAndOnlyTheAnimatedTilesFrames)
{
    DataFileTileset still = Grass();
    still.name = "ts_still";
    still.frameCount = 1;
    still.tileCount = 3;
    still.frames = {0, 1, 2};  // each tile shows itself: nothing is animated
    DataFileTileset bare = Grass();
    bare.name = "ts_bare";
    bare.pageEntry = -1;
    m_tilesets = {Grass(), still, bare};
    m_entries = {Entry(80, 40)};
    Load(1);

    RValue name = Call("tileset_get_name", {RValue_MakeReal(1)});
    EXPECT_STREQ(KVGetString(&name, 0), "ts_still");
    RValue_Free(&name);
    RValue missingName = Call("tileset_get_name", {RValue_MakeReal(9)});
    EXPECT_STREQ(KVGetString(&missingName, 0), "<undefined>");
    RValue_Free(&missingName);

    RValue info = Call("tileset_get_info", {RValue_MakeReal(0)});
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    const CBackground* grass = Background_Get(0);
    struct Field {
        const char* name;
        double value;
    };
    // The record's 100000 microseconds appear as 100 milliseconds, and the texture is the number
    // from the page entry, not the entry's address that GetTexture gives.
    const Field fields[] = {
        {"width", 80},        {"height", 40},           {"texture", static_cast<double>(grass->pageEntry->texture)},
        {"tile_width", 16},   {"tile_height", 16},      {"tile_horizontal_separator", 1},
        {"tile_vertical_separator", 2}, {"tile_border_x", 2}, {"tile_border_y", 3},
        {"tile_columns", 4},  {"tile_count", 3},        {"frame_count", 2},
        {"frame_length_ms", 100},
    };
    for (const Field& f : fields) {
        // The member belongs to the struct, so this pointer and those into the frames below hold
        // only until info is freed.
        const RValue* member = info.obj->FindVarByName(f.name);
        ASSERT_NE(member, nullptr) << f.name;
        EXPECT_EQ(RValue_ToReal(member), f.value) << f.name;
    }
    // Frames {0, 0 | 1, 2 | 3, 0}: tile 0 starts with 0, tile 1 runs 1, 2 and tile 2 runs 3 up to its 0.
    const RValue* frames = info.obj->FindVarByName("frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->Kind(), KIND_OBJECT);
    // Members are named by tile number, and only tiles 1 and 2 have one. A list ends at the first
    // 0, which is why tile 2 with {3, 0} gives just {3}.
    EXPECT_EQ(frames->obj->VariableCount(), 2);
    EXPECT_EQ(frames->obj->FindVarByName("0"), nullptr);
    EXPECT_EQ(ArrayIds(*frames->obj->FindVarByName("1")), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ArrayIds(*frames->obj->FindVarByName("2")), (std::vector<int32_t>{3}));
    RValue_Free(&info);

    RValue stillInfo = Call("tileset_get_info", {RValue_MakeReal(1)});
    ASSERT_EQ(stillInfo.Kind(), KIND_OBJECT);
    const RValue* stillFrames = stillInfo.obj->FindVarByName("frames");
    ASSERT_NE(stillFrames, nullptr);
    EXPECT_EQ(stillFrames->obj->VariableCount(), 0) << "no animation: an empty struct";
    RValue_Free(&stillInfo);

    RValue bareInfo = Call("tileset_get_info", {RValue_MakeReal(2)});
    ASSERT_EQ(bareInfo.Kind(), KIND_OBJECT);
    EXPECT_EQ(RValue_ToReal(bareInfo.obj->FindVarByName("texture")), Background_Get(2)->texture)
        << "without a page entry: its own texture id";
    RValue_Free(&bareInfo);

    // An index past the table gives undefined, so a script can test for a missing tile set without
    // raising an error.
    RValue missing = Call("tileset_get_info", {RValue_MakeReal(7)});
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
}

// A tile set that exists but has no page entry still gets usable answers; only an index with no
// tile set behind it raises an error.
TEST_F(TilesetTableTest, TexturesAndUVsAreTheEntrysAndMissingTilesetsAreRefused)
{
    DataFileTileset bare = Grass();
    bare.name = "ts_bare";
    bare.pageEntry = -1;
    m_tilesets = {Grass(), bare};
    m_entries = {Entry(80, 40)};
    Load(1);

    RValue texture = Call("tileset_get_texture", {RValue_MakeReal(0)});
    EXPECT_EQ(GR_TPE_FromValue(texture), Background_Get(0)->pageEntry);
    // Without an entry: the texture id (none here) as a pointer, and the whole-texture UVs.
    RValue bareTexture = Call("tileset_get_texture", {RValue_MakeReal(1)});
    EXPECT_EQ(bareTexture.Kind(), KIND_PTR);
    // The id travels in the pointer itself, so the pointer is turned back into a number for the
    // comparison and must never be followed.
    EXPECT_EQ(reinterpret_cast<intptr_t>(bareTexture.ptr), Background_Get(1)->GetTexture());
    RValue uvs = Call("tileset_get_uvs", {RValue_MakeReal(1)});
    ASSERT_EQ(uvs.Kind(), KIND_ARRAY);
    std::vector<double> values;
    for (int32_t i = 0; i < uvs.arr->length; ++i) values.push_back(RValue_ToReal(&uvs.arr->elements[i]));
    EXPECT_EQ(values, (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    RValue_Free(&uvs);

    ScriptErrorCapture errors;
    for (const char* name : {"tileset_get_texture", "tileset_get_uvs"}) {
        // One index below the table, the first one past its two records, and one far beyond.
        for (double index : {-1.0, 2.0, 70.0}) {
            // Cleared every round so that a message left by the previous call cannot satisfy the
            // check.
            errors.Clear();
            RValue none = Call(name, {RValue_MakeReal(index)});
            EXPECT_EQ(errors.LastError(), "Trying to get texture from non-existing tileset.") << name << index;
            RValue_Free(&none);
        }
    }
}

}  // namespace
