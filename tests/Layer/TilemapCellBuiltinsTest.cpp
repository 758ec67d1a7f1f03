// Tilemap cell built-ins: positions inside and out, stored words under masks, the tile set's index check, pixel positions, messages.
#include "LayerBuiltinFixture.h"

#include "Files/Layer/LayerElementLife.h"
#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Tile sets: 0 has ten 32 x 32 tiles, 1 has 3 x 3 tiles, 2 has unusable tiles (width 0).
DataFileTileset Tiles(int32_t width, int32_t height, int32_t count)
{
    DataFileTileset t;
    t.name = "ts_" + std::to_string(width);
    t.tileWidth = width;
    t.tileHeight = height;
    t.columns = 1;
    t.tileCount = count;
    // One frame entry per tile. A count of 0, as for the unusable set, gives an empty table.
    t.frames.assign(static_cast<size_t>(count), 0);
    return t;
}

// Builds tilemaps by hand in the running room and calls the cell built-ins on them by element id.
// Tests call Load first, since the layers and tilemaps are added to the room it sets up, and then
// check both the built-in's answer and the words in the element's own cell array.
class TilemapCellBuiltinsTest : public LayerGameTest {
protected:
    void SetUp() override
    {
        LayerGameTest::SetUp();
        // Filled in before a test calls Load, and a tilemap picks its set by position in this
        // list. Indexes from 3 up therefore name no tile set, which the tests use on purpose with
        // 7 and 99.
        m_tilesets = {Tiles(32, 32, 10), Tiles(3, 3, 4), Tiles(0, 8, 0)};
    }

    // A tilemap of empty cells on the layer of the room being run.
    CLayerTilemapElement* MakeTilemap(CLayer* layer, int32_t tileset, int32_t width, int32_t height, float x = 0,
                                      float y = 0)
    {
        CLayerTilemapElement* tilemap = Layer_NewTilemapElement();
        tilemap->tilesetIndex = tileset;
        tilemap->width = width;
        tilemap->height = height;
        tilemap->x = x;
        tilemap->y = y;
        // Four bytes per cell, row after row, so cell (x, y) is cells[y * width + x]. A 4 x 3
        // tilemap takes 48 bytes, and zeroed memory means empty cells. The element's cells come
        // from the memory manager, so a test that drops them has to use MEMORY_FREE.
        tilemap->cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(static_cast<size_t>(width * height) * 4));
        Layer_AddElement(m_room, layer, tilemap, true);
        return tilemap;
    }

    RValue CallOn(const char* name, const CLayerTilemapElement* tilemap, std::vector<double> numbers)
    {
        // The built-ins take the tilemap's id first here, so the numbers given by a test start at
        // the second argument.
        std::vector<RValue> args{RValue_MakeReal(tilemap->id)};
        for (double n : numbers) {
            args.push_back(RValue_MakeReal(n));
        }
        return Call(name, args);
    }
};

// The tilemap is 4 x 3, so columns 0 to 3 and rows 0 to 2 are inside. A write outside answers
// false and a read outside answers -1, both without an error or a warning.
TEST_F(TilemapCellBuiltinsTest, CellsAreReadAndWrittenInsideOnly)
{
    Load(1);
    CLayerTilemapElement* tilemap = MakeTilemap(AddLayer("tiles", 0), 0, 4, 3);
    const double mirrored = 0x10000003;
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
        RValueKind kind;
    };
    // The cases run in order on one tilemap, and the reads depend on the writes before them. The
    // word 4294967295 - 0x7FFFF + 7 is 0xFFF80007, so its index is 7 and passes the check against
    // ten tiles. Reading it at column -0.5 works because the fraction is dropped towards zero,
    // giving column 0.
    const Case cases[] = {
        {"tilemap_set", {mirrored, 2, 1}, 1, KIND_BOOL},
        {"tilemap_get", {2, 1}, mirrored, KIND_NUMBER},  // the mirror bit comes back
        {"tilemap_set", {5, 4, 0}, 0, KIND_BOOL},
        {"tilemap_set", {5, 0, -1}, 0, KIND_BOOL},
        {"tilemap_get", {-1, 0}, -1, KIND_NUMBER},
        {"tilemap_get", {4, 0}, -1, KIND_NUMBER},
        {"tilemap_get", {0, 3}, -1, KIND_NUMBER},
        {"tilemap_set", {4294967295.0 - 0x7FFFF + 7, 0, 0}, 1, KIND_BOOL},  // bit 31 stored, read unsigned
        {"tilemap_get", {-0.5, 0}, 4294967295.0 - 0x7FFFF + 7, KIND_NUMBER},
        {"tilemap_set", {-2147483647.0, 3, 2}, 1, KIND_BOOL},  // a signed word is the same word
        {"tilemap_get", {3, 2}, 2147483649.0, KIND_NUMBER},
    };
    for (const Case& c : cases) {
        const RValue value = CallOn(c.name, tilemap, c.args);
        // The number alone would not tell a false from a 0, so the kind is compared too.
        EXPECT_EQ(value.Kind(), c.kind) << c.name << " " << c.args[0];
        EXPECT_EQ(value.real, c.result) << c.name << " " << c.args[0];
    }
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());
    EXPECT_EQ(CallOn("tilemap_clear", tilemap, {0}).real, -1.0);
    // The clear with 0 has to wipe the words the cases above left in cells (2, 1), (0, 0) and (3,
    // 2).
    EXPECT_EQ(std::count(tilemap->cells, tilemap->cells + 12, 0u), 12);
    CallOn("tilemap_clear", tilemap, {0x20000002});
    EXPECT_EQ(std::count(tilemap->cells, tilemap->cells + 12, 0x20000002u), 12) << "stored unchecked";
}

// The check takes the word with both masks applied and compares its index with the tile count of
// 10, but what gets stored is the word as given. With the global mask 0x7FFF8, index 0x17 (23)
// becomes 16 and is refused; with the element mask 0x7FFF0, index 10 becomes 0 and passes.
TEST_F(TilemapCellBuiltinsTest, TheIndexCheckSeesOnlyWhatTheMasksLeave)
{
    Load(1);
    CLayer* layer = AddLayer("tiles", 0);
    CLayerTilemapElement* tilemap = MakeTilemap(layer, 0, 2, 2);
    CLayerTilemapElement* loose = MakeTilemap(layer, 99, 2, 2);
    const std::string tooLarge = "tilemap_set() - tile index outside tile set size\n";
    struct Case {
        const CLayerTilemapElement* tilemap;
        uint32_t mask;
        uint32_t globalMask;
        double word;
        bool stored;
    };
    const Case cases[] = {
        {tilemap, TILEMAP_DEFAULT_MASK, TILEMAP_DEFAULT_MASK, 10, false},
        {tilemap, TILEMAP_DEFAULT_MASK, TILEMAP_DEFAULT_MASK, 9, true},
        {tilemap, 0x7FFF0, TILEMAP_DEFAULT_MASK, 10, true},  // index hidden: 0 passes, 10 is stored
        {tilemap, TILEMAP_DEFAULT_MASK, 0, 50, true},
        {tilemap, TILEMAP_DEFAULT_MASK, 0x7FFF8, 0x10000017, false},  // 16 survives
        {tilemap, TILEMAP_DEFAULT_MASK, TILEMAP_DEFAULT_MASK, 0x80000009, true},
        {tilemap, TILEMAP_DEFAULT_MASK, TILEMAP_DEFAULT_MASK, 524288 + 3, true},  // bit 19 is no index
        {loose, TILEMAP_DEFAULT_MASK, TILEMAP_DEFAULT_MASK, 400000, true},  // no tile set, no check
    };
    for (const Case& c : cases) {
        m_errors->Clear();
        auto* target = const_cast<CLayerTilemapElement*>(c.tilemap);
        target->mask = c.mask;
        g_TilemapGlobalMask = c.globalMask;
        // A known word in the cell shows that a refused write leaves the old value, which is then
        // expected below as 1.
        target->cells[1] = 1;
        EXPECT_EQ(CallOn("tilemap_set", c.tilemap, {c.word, 1, 0}).real, c.stored ? 1.0 : 0.0) << c.word;
        EXPECT_EQ(target->cells[1], c.stored ? static_cast<uint32_t>(c.word) : 1u) << c.word;
        // A refusal gives exactly one warning, and a stored word gives none.
        EXPECT_EQ(m_errors->Warnings(), c.stored ? std::vector<std::string>{} : std::vector<std::string>{tooLarge});
        // Reading is never masked.
        EXPECT_EQ(CallOn("tilemap_get", c.tilemap, {1, 0}).real, target->cells[1]);
    }
    // The mask is a program-wide variable. The last case already leaves it at the default, but
    // this holds even if the cases are reordered.
    g_TilemapGlobalMask = TILEMAP_DEFAULT_MASK;
}

// A masked bit is hidden when the word is used and stays in the cell. The stored word 0x90000005
// under both defaults is 0x10000005, and under the element mask 0x7FFFF it is 5. Widening the
// masks later brings the hidden bits back.
TEST_F(TilemapCellBuiltinsTest, MasksHideBitsAtEachUseAndSettingThemBackRestoresThem)
{
    Load(1);
    CLayerTilemapElement* tilemap = MakeTilemap(AddLayer("tiles", 0), 0, 2, 1);
    const uint32_t stored = 0x90000005;  // bit 31, mirror, index 5
    // An assertion that stops the test, because the cases below have nothing to show if this word
    // is not in the cell.
    ASSERT_EQ(CallOn("tilemap_set", tilemap, {stored, 0, 0}).real, 1.0);
    struct Case {
        double mask;  // through tilemap_set_mask
        double globalMask;  // through tilemap_set_global_mask
        uint32_t effective;
    };
    const Case cases[] = {
        {2147483647.0, 2147483647.0, 0x10000005},  // the defaults hide bit 31
        {0x7FFFF, 2147483647.0, 5},                // no mirror
        {4294967295.0, 4294967295.0, stored},      // everything shows
        {4294967295.0, 0, 0},                      // nothing shows anywhere
        {2147483647.0, 2147483647.0, 0x10000005},  // back as it was
    };
    // Both masks are set again for each case, so no case relies on the masks of the one before.
    for (const Case& c : cases) {
        CallOn("tilemap_set_mask", tilemap, {c.mask});
        Call("tilemap_set_global_mask", {RValue_MakeReal(c.globalMask)});
        EXPECT_EQ(Tilemap_EffectiveWord(tilemap, tilemap->cells[0]), c.effective) << c.mask << " " << c.globalMask;
        EXPECT_EQ(CallOn("tilemap_get", tilemap, {0, 0}).real, stored) << "the stored word is kept";
    }
}

// The big tilemap starts at x = 100 + 16 = 116 and y = 8. With 4 x 4 tiles of 32 pixels it reaches
// up to, but not including, 244 and 136. So 147.9 is still column 0, 148 is column 1, and 244 is
// outside.
TEST_F(TilemapCellBuiltinsTest, RoomPositionsBecomeCellsInSinglePrecision)
{
    Load(1);
    CLayer* layer = AddLayer("tiles", 0);
    layer->x = 100.0f;
    CLayerTilemapElement* big = MakeTilemap(layer, 0, 4, 4, 16, 8);
    // The position -100 cancels the layer's offset of 100, so cells start at room x = 0. Ten
    // columns of 3 pixels end at 30.
    CLayerTilemapElement* narrow = MakeTilemap(layer, 1, 10, 1, -100, 0);
    CLayerTilemapElement* sizeless = MakeTilemap(layer, 2, 4, 4, -100, 0);
    // Written straight into the array because 21 is past the ten tiles of this set, and
    // tilemap_set would refuse it. The same goes for 39 in a set of four tiles.
    big->cells[1] = 21;
    narrow->cells[9] = 39;
    struct Case {
        const CLayerTilemapElement* tilemap;
        const char* name;
        double x, y;
        double result;
    };
    const Case cases[] = {
        {big, "tilemap_get_cell_x_at_pixel", 116, 8, 0},
        {big, "tilemap_get_cell_x_at_pixel", 147.9, 8, 0},
        {big, "tilemap_get_cell_x_at_pixel", 148, 8, 1},
        {big, "tilemap_get_cell_x_at_pixel", 115.9, 8, -1},
        {big, "tilemap_get_cell_y_at_pixel", 116, 135.9, 3},
        {big, "tilemap_get_cell_y_at_pixel", 116, 136, -1},
        {big, "tilemap_get_cell_x_at_pixel", 116, 7.5, -1},  // both coordinates must be inside
        {big, "tilemap_get_at_pixel", 148, 8, 21},
        {big, "tilemap_get_at_pixel", 244, 8, -1},
        // 1/3 times 29.999998 rounds to 10: the cell number says so, reading keeps to column 9.
        {narrow, "tilemap_get_cell_x_at_pixel", 29.999998, 0, 10},
        {narrow, "tilemap_get_at_pixel", 29.999998, 0, 39},
        {sizeless, "tilemap_get_cell_x_at_pixel", 0, 0, -1},  // tiles without size: never a cell
        {sizeless, "tilemap_get_at_pixel", 0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallOn(c.name, c.tilemap, {c.x, c.y}).real, c.result) << c.name << " at " << c.x << ", " << c.y;
    }
    // The word comes before the position in this call. The write lands in column 9, the same cell
    // that reading picks for this position, and not in a tenth column past the array.
    EXPECT_EQ(CallOn("tilemap_set_at_pixel", narrow, {3, 29.999998, 0}).real, 1.0);
    EXPECT_EQ(narrow->cells[9], 3u);
    // The set has four tiles, so 3 is the last index that passes and 4 is refused with a warning.
    EXPECT_EQ(CallOn("tilemap_set_at_pixel", narrow, {4, 1, 0}).real, 0.0);
    EXPECT_EQ(m_errors->Warnings().back(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
    // One pixel left of the tilemap's start at 116.
    EXPECT_EQ(CallOn("tilemap_set_at_pixel", big, {5, 115, 8}).real, 0.0) << "outside";
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(TilemapCellBuiltinsTest, MissingCorruptedAndTileSetlessTilemapsAreReported)
{
    Load(1);
    CLayer* layer = AddLayer("tiles", 0);
    CLayerTilemapElement* corrupted = MakeTilemap(layer, 0, 2, 2);
    // Frees the array MakeTilemap allocated. The pointer must then be cleared, since a tilemap
    // without cells is recognised by null and a stale pointer would be used as cells.
    MEMORY_FREE(corrupted->cells);
    corrupted->cells = nullptr;
    CLayerTilemapElement* orphan = MakeTilemap(layer, 7, 2, 2);
    CLayerTilemapElement* pending = MakeTilemap(layer, 0, 2, 2);
    // The element still exists, so its id can be read in CallOn, but the built-ins no longer find
    // it.
    Layer_DeferElementRemoval(pending);
    struct Case {
        const char* name;
        const CLayerTilemapElement* tilemap;
        size_t argc;
        const char* error;
        const char* warning;
    };
    // The texts differ from function to function and have to match to the last character,
    // including the closing line break that several have and others lack. Cells that are gone give
    // a warning in tilemap_set but an error in tilemap_set_at_pixel, and tilemap_clear says
    // nothing about a tilemap it can't find.
    const Case cases[] = {
        {"tilemap_get", pending, 3, "", "tilemap_get() - couldn't find specified tilemap\n"},
        {"tilemap_get", corrupted, 3, "tilemap_get() - tilemap element corrupted", ""},
        {"tilemap_get", orphan, 2, "tilemap_get() - wrong number of arguments", ""},
        {"tilemap_set", pending, 4, "", "tilemap_set() - couldn't find specified tilemap\n"},
        {"tilemap_set", corrupted, 4, "", "tilemap_set() - tilemap is 0 by 0, not setting anything\n"},
        {"tilemap_set", orphan, 3, "tilemap_set() - wrong number of arguments\n", ""},
        {"tilemap_get_at_pixel", orphan, 3, "tilemap_get_at_pixel() - could not find tileset for this map", ""},
        {"tilemap_get_at_pixel", corrupted, 3, "tilemap_get_at_pixel() - tilemap element corrupted", ""},
        {"tilemap_set_at_pixel", orphan, 4, "tilemap_set_at_pixel() - could not find tileset for this map\n", ""},
        {"tilemap_set_at_pixel", corrupted, 4, "tilemap_set_at_pixel() - tilemap element corrupted\n", ""},
        {"tilemap_set_at_pixel", pending, 4, "", "tilemap_set_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_get_cell_x_at_pixel", orphan, 3, "tilemap_get_cell_x_at_pixel() - could not find tileset for this map",
         ""},
        {"tilemap_get_cell_y_at_pixel", pending, 3, "",
         "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_clear", pending, 2, "", ""},
        {"tilemap_clear", corrupted, 2, "tilemap_clear() - tilemap element corrupted", ""},
    };
    for (const Case& c : cases) {
        m_errors->Clear();
        // The count in the table includes the id that CallOn puts in front, so one fewer number is
        // passed. It must be at least 1, or the unsigned subtraction would wrap.
        std::vector<double> rest(c.argc - 1, 0.0);
        const RValue value = CallOn(c.name, c.tilemap, rest);
        // The two writers report failure as false. The other functions, tilemap_clear included,
        // answer the number -1.
        const bool writer = std::strcmp(c.name, "tilemap_set") == 0 || std::strcmp(c.name, "tilemap_set_at_pixel") == 0;
        EXPECT_EQ(value.Kind(), writer ? KIND_BOOL : KIND_NUMBER) << c.name;
        EXPECT_EQ(value.real, writer ? 0.0 : -1.0) << c.name;
        EXPECT_EQ(m_errors->LastError(), c.error) << c.name;
        EXPECT_EQ(m_errors->Warnings().empty() ? std::string() : m_errors->Warnings().back(), c.warning) << c.name;
    }
}

TEST_F(TilemapCellBuiltinsTest, AStoredRoomsTilemapIsDecodedOnceAndTheGameDataKept)
{
    DataFileLayer tiles;
    tiles.name = "tiles";
    tiles.id = 40;
    tiles.type = 4;
    tiles.tileset = 0;
    tiles.tilemapWidth = 3;
    tiles.tilemapHeight = 2;
    // The run and the single word make up the six cells of the 3 x 2 tilemap.
    tiles.cells = {0x84, 7, 0, 0, 0, 0x01, 9, 0, 0, 0};  // a run of five 7s, then one 9
    Load(1, {tiles});
    // Makes the built-ins look in stored room 0, where the encoded tilemap lies, and not in the
    // running room.
    Call("layer_set_target_room", {RValue_MakeReal(0)});
    auto* tilemap = static_cast<CLayerTilemapElement*>(Layer_FindByName(Room_Get(0), "tiles")->elements.first);
    // The byte view below is right only while the cells are still encoded, so the test stops here
    // otherwise.
    ASSERT_TRUE(Tilemap_CellsEncoded(tilemap));
    const auto* encoded = reinterpret_cast<const uint8_t*>(tilemap->cells);
    // A copy taken before the first access, to compare with the game data at the end.
    const std::vector<uint8_t> before(encoded, encoded + tiles.cells.size());
    // Cell (2, 1) is 1 * 3 + 2 = 5, the last one, so the whole data must have been read. This
    // first access also replaces the encoded cells with decoded words.
    EXPECT_EQ(CallOn("tilemap_get", tilemap, {2, 1}).real, 9.0);
    ASSERT_FALSE(Tilemap_CellsEncoded(tilemap));
    // A second decoding would show as a changed pointer, and would also lose the 3 written next.
    const uint32_t* decoded = tilemap->cells;
    EXPECT_EQ(CallOn("tilemap_set", tilemap, {3, 0, 0}).real, 1.0);
    EXPECT_EQ(CallOn("tilemap_get", tilemap, {1, 0}).real, 7.0);
    EXPECT_EQ(tilemap->cells, decoded) << "decoded once";
    EXPECT_EQ(std::vector<uint32_t>(decoded, decoded + 6), (std::vector<uint32_t>{3, 7, 7, 7, 7, 9}));
    // The old pointer still leads to the encoded bytes after decoding and writing, because the
    // words went to an array of their own.
    EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + tiles.cells.size()), before);
}

}  // namespace
