// Tilemap element built-ins: creation and sizes, resizing, lookups by layer, collision masks, fields, masks, messages.
#include "LayerBuiltinFixture.h"

#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerUpdate.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSpeed.h"
#include "Platform/MemoryManager.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Kind tags passed to RefId beside each returned reference. The sprite tag is also used with
// RValue_MakeRef, to hand a mask over as a reference instead of a plain number.
constexpr uint32_t kTilemapTag = 0x0100000C;
constexpr uint32_t kTilesetTag = 0x0100000D;
constexpr uint32_t kSpriteTag = 0x01000001;

// Supplies one tile set of 16 by 8 pixel tiles at index 0, the one Create uses by default. It is
// put into m_tilesets before a test calls Load, so a test that needs other tile sets replaces the
// list first, as the frame test does.
class TilemapElementBuiltinsTest : public LayerGameTest {
protected:
    void SetUp() override
    {
        LayerGameTest::SetUp();
        DataFileTileset tiles;
        tiles.name = "ts_ground";
        tiles.tileWidth = 16;
        tiles.tileHeight = 8;
        tiles.columns = 1;
        tiles.tileCount = 4;
        tiles.frames = {0, 1, 2, 3};
        m_tilesets = {tiles};
    }
    void TearDown() override
    {
        // The tile-set table lives outside the fixture, so it is emptied here, after the base
        // teardown. Otherwise the records of one test would still be there in the next.
        LayerGameTest::TearDown();
        Background_FreeAll();
    }

    // Puts a tilemap at the fixed position (10, 20) and returns its id, or -1 when the built-in
    // refuses. The built-in takes the tile set before the sizes; here it comes last so that it can
    // default to 0.
    int32_t Create(const char* layer, double width, double height, double tileset = 0)
    {
        return RefId(Call("layer_tilemap_create", {Text(layer), RValue_MakeReal(10), RValue_MakeReal(20),
                                                   RValue_MakeReal(tileset), RValue_MakeReal(width),
                                                   RValue_MakeReal(height)}),
                     kTilemapTag);
    }
    // Looks the id up in the target room, as the built-ins do. The cast is unchecked, so the id
    // must belong to a tilemap; an id that is not found comes through as null.
    CLayerTilemapElement* Tilemap(int32_t id)
    {
        return static_cast<CLayerTilemapElement*>(Layer_FindElement(Layer_GetTargetRoom(), id, nullptr));
    }
    // Reads the number straight out of the result, so it suits only getters that answer a plain
    // real. Getters that answer a reference, such as tilemap_get_tileset, go through RefId
    // instead.
    double Get(const char* name, int32_t id) { return Call(name, {RValue_MakeReal(id)}).real; }
};

// Checks the stored sizes apart from the cell pointer, because a tilemap without cells still keeps
// its other dimension: 0 by 5 stays 5 high with null cells, and -3 by 2 is stored as 0 by 2.
TEST_F(TilemapElementBuiltinsTest, CreatedTilemapsHoldEmptyCellsOfTheirSize)
{
    Load(1);
    AddLayer("tiles", 0);
    struct Case {
        double width, height;
        int32_t storedWidth, storedHeight;
        bool cells;
    };
    const Case cases[] = {
        {4, 3, 4, 3, true},
        {1, 1, 1, 1, true},
        {0, 5, 0, 5, false},   // no cells: the "0 by 0" path
        {-3, 2, 0, 2, false},  // negative sizes hold nothing
        {-2147483648.0, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        const int32_t id = Create("tiles", c.width, c.height);
        CLayerTilemapElement* tilemap = Tilemap(id);
        // An assertion and not an expectation, since the cells are read through this pointer
        // below.
        ASSERT_NE(tilemap, nullptr) << c.width;
        EXPECT_EQ(Get("tilemap_get_width", id), c.storedWidth);
        EXPECT_EQ(Get("tilemap_get_height", id), c.storedHeight);
        EXPECT_EQ(tilemap->cells != nullptr, c.cells) << c.width;
        // Walks the cells row by row: in the 4 by 3 case cell 6 is column 2, row 1. Cases without
        // cells never enter the loop, so the divisions by storedWidth never see 0.
        for (int32_t cell = 0; c.cells && cell < c.storedWidth * c.storedHeight; ++cell) {
            EXPECT_EQ(Call("tilemap_get", {RValue_MakeReal(id), RValue_MakeReal(cell % c.storedWidth),
                                          RValue_MakeReal(cell / c.storedWidth)})
                          .real,
                      0.0);
        }
        // A new tilemap's mask has every bit set but the topmost of the 32.
        EXPECT_EQ(Get("tilemap_get_mask", id), 2147483647.0);
        EXPECT_EQ(Get("tilemap_get_x", id), 10.0);
        EXPECT_EQ(Get("tilemap_get_frame", id), 0.0);
        EXPECT_EQ(RefId(Call("tilemap_get_tileset", {RValue_MakeReal(id)}), kTilesetTag), 0);
    }
    EXPECT_TRUE(m_errors->Errors().empty());
    m_errors->Clear();
    // Counted in 64 bits: 65536 x 65536 wraps to 0 in 32 bits, and is refused whole.
    const size_t before = ElementIds(Layer_FindByName(m_room, "tiles")).size();
    EXPECT_EQ(Create("tiles", 65536, 65536), -1);
    EXPECT_EQ(m_errors->LastError(), "layer_tilemap_create() - tilemap too large");
    EXPECT_EQ(ElementIds(Layer_FindByName(m_room, "tiles")).size(), before) << "nothing added";
    EXPECT_EQ(Create("nowhere", 2, 2), -1);
    EXPECT_EQ(m_errors->LastError(), "layer_tilemap_create() - could not find specified layer in current room\n");
}

// The resize cases form a chain: each starts from the size and cells the one before it left, so
// their order matters. A row must move as a whole when the width changes: going from 4 to 6 wide,
// the 5 that opens row 1 moves from cell 4 to cell 6.
TEST_F(TilemapElementBuiltinsTest, ResizingKeepsTheOverlapAndNeedsTwoArguments)
{
    Load(1);
    AddLayer("tiles", 0);
    const int32_t id = Create("tiles", 4, 3);
    // Numbers the cells 1 to 12, leaving 0 free to mark the cells a resize adds.
    for (int32_t cell = 0; cell < 12; ++cell) {
        Tilemap(id)->cells[cell] = static_cast<uint32_t>(cell + 1);
    }
    struct Case {
        const char* name;
        double size;
        int32_t width, height;
        std::vector<uint32_t> cells;
    };
    // Sizes below 1 become 1 here, unlike at creation, where they become 0. The last case,
    // 3000000000, is -1294967296 as a signed 32-bit number and so ends at 1 as well.
    const Case cases[] = {
        {"tilemap_set_width", 6, 6, 3, {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0, 9, 10, 11, 12, 0, 0}},
        {"tilemap_set_height", 2, 6, 2, {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0}},
        {"tilemap_set_width", 0, 1, 2, {1, 5}},
        {"tilemap_set_height", -4, 1, 1, {1}},
        {"tilemap_set_width", 3000000000.0, 1, 1, {1}},  // wraps to a negative width: 1
    };
    for (const Case& c : cases) {
        // The setters answer -1 on success too, so the return value cannot tell a resize from a
        // refusal; the element's fields have to be checked.
        EXPECT_EQ(Call(c.name, {RValue_MakeReal(id), RValue_MakeReal(c.size)}).real, -1.0);
        const CLayerTilemapElement* tilemap = Tilemap(id);
        EXPECT_EQ(tilemap->width, c.width) << c.name << " " << c.size;
        EXPECT_EQ(tilemap->height, c.height) << c.name << " " << c.size;
        EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + c.cells.size()), c.cells);
    }
    EXPECT_TRUE(m_errors->Errors().empty());
    // Kept only to be compared with the pointer after the resizes. It must not be read through
    // once the tilemap has replaced its cells.
    const uint32_t* cells = Tilemap(id)->cells;
    struct Refusal {
        std::vector<RValue> args;
        const char* error;
    };
    // With the height at 64, a width of 2^20 gives 2^26 cells and is accepted, while 2^28 gives
    // 2^34 and is refused. That product would wrap to 0 in 32 bits, so the limit has to be checked
    // on a wider count.
    const Refusal refusals[] = {
        {{RValue_MakeReal(id)}, "tilemap_set_width() - wrong number of arguments"},
        {{RValue_MakeReal(id), RValue_MakeReal(1 << 20)}, ""},
        {{RValue_MakeReal(id), RValue_MakeReal(1 << 28)}, "tilemap_set_width() - tilemap too large"},
    };
    // Must come before the loop, as the two large widths are judged together with this height.
    Call("tilemap_set_height", {RValue_MakeReal(id), RValue_MakeReal(1 << 6)});
    for (const Refusal& r : refusals) {
        m_errors->Clear();
        Call("tilemap_set_width", r.args);
        EXPECT_EQ(m_errors->LastError(), r.error);
        if (*r.error != '\0') {
            EXPECT_EQ(Tilemap(id)->height, 1 << 6) << "unchanged";
        }
    }
    EXPECT_NE(Tilemap(id)->cells, cells);
    // The width from the accepted middle case; neither the missing argument nor the oversized
    // request changed it.
    EXPECT_EQ(Tilemap(id)->width, 1 << 20);
}

// One layer for each way the lookup can end: a tilemap bearing the layer's name, the last tilemap
// when none does, the last tilemap when another kind of element has the name, and -1 when the
// layer holds nothing.
TEST_F(TilemapElementBuiltinsTest, TheLayersTilemapIsTheOneNamedAfterItElseTheLast)
{
    Load(1);
    AddLayer("Tiles_1", 0);
    CLayer* other = AddLayer("other", 1);
    CLayer* blocked = AddLayer("blocked", 2);
    AddLayer("empty", 3);
    Create("Tiles_1", 1, 1);
    // Named after the layer (case folded), though not the last on it.
    const int32_t named = Create("Tiles_1", 1, 1);
    // A tilemap's own name is freed with it.
    auto* name = static_cast<char*>(MEMORY_ALLOC(8));
    // Eight bytes hold the seven characters and the terminating zero.
    std::memcpy(name, "tiles_1", 8);
    Tilemap(named)->name = name;
    // Two unnamed tilemaps, so that the last on the layer differs from the newest one.
    Create("other", 1, 1);
    Create("other", 1, 1);
    // New elements go in front of the older ones: the last on the layer is the first made.
    const int32_t lastOfOther = ElementIds(other).back();
    // An element of another kind named after the layer ends the name search.
    const int32_t sprite = Layer_AddElement(m_room, blocked, Layer_NewSpriteElement(), true);
    Layer_FindElement(m_room, sprite, nullptr)->name = "blocked";
    // Made after the sprite and therefore in front of it. The sprite is the last element of the
    // layer, so the expected answer shows that the fallback takes the last tilemap, not simply the
    // last element.
    const int32_t lastOfBlocked = Create("blocked", 1, 1);
    struct Case {
        const char* layer;
        int32_t id;
    };
    const Case cases[] = {{"Tiles_1", named}, {"other", lastOfOther}, {"blocked", lastOfBlocked}, {"empty", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(RefId(Call("layer_tilemap_get_id", {Text(c.layer)}), kTilemapTag), c.id) << c.layer;
    }
    // An existing layer without tilemaps answers -1 silently; only the unknown layer name below
    // adds a warning.
    EXPECT_TRUE(m_errors->Warnings().empty());
    EXPECT_EQ(RefId(Call("layer_tilemap_get_id", {Text("missing")}), kTilemapTag), -1);
    EXPECT_EQ(m_errors->Warnings().back(), "layer_tilemap_get_id() - specified tilemap not found\n");
}

// Cells from the game file stay encoded in the element until they are needed. Finding the tilemap
// by its layer has to decode them, so that a caller holding the id can use the cells directly.
TEST_F(TilemapElementBuiltinsTest, AStoredRoomsTilemapFoundByLayerIsDecoded)
{
    DataFileLayer tiles;
    tiles.name = "tiles";
    tiles.id = 40;
    tiles.type = 4;
    tiles.tileset = 0;
    tiles.tilemapWidth = 2;
    tiles.tilemapHeight = 1;
    tiles.cells = {0x81, 3, 0, 0, 0};
    Load(1, {tiles});
    // The lookup searches the target room, so it is pointed at stored room 0, where the layer was
    // loaded.
    Call("layer_set_target_room", {RValue_MakeReal(0)});
    auto* tilemap = static_cast<CLayerTilemapElement*>(Layer_FindByName(Room_Get(0), "tiles")->elements.first);
    // Makes sure that the cells are still encoded at this point; without it the later check could
    // pass without the lookup having decoded anything.
    ASSERT_TRUE(Tilemap_CellsEncoded(tilemap));
    EXPECT_EQ(RefId(Call("layer_tilemap_get_id", {Text("tiles")}), kTilemapTag), tilemap->id);
    EXPECT_FALSE(Tilemap_CellsEncoded(tilemap));
    EXPECT_EQ(tilemap->cells[1], 3u);
}

// Destroying takes effect in two stages: the tilemap functions treat the id as missing at once,
// while the element itself can still be found on its layer. Code that walks the layer's elements
// can therefore still meet a destroyed tilemap.
TEST_F(TilemapElementBuiltinsTest, DestroyedTilemapsAreGoneAtOnceForTheFamilyButStayUntilTheStageEnds)
{
    Load(1);
    CLayer* layer = AddLayer("tiles", 0);
    const int32_t id = Create("tiles", 2, 2);
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    EXPECT_EQ(Call("layer_tilemap_exists", {Text("tiles"), RValue_MakeReal(id)}).real, 1.0);
    // An id on the right layer is not enough: the element must also be a tilemap.
    EXPECT_EQ(Call("layer_tilemap_exists", {Text("tiles"), RValue_MakeReal(sprite)}).real, 0.0);
    EXPECT_EQ(Call("layer_tilemap_destroy", {RValue_MakeReal(id)}).real, -1.0);
    EXPECT_EQ(Get("tilemap_get_width", id), -1.0);
    EXPECT_EQ(Call("layer_tilemap_exists", {Text("tiles"), RValue_MakeReal(id)}).real, 0.0);
    EXPECT_NE(Layer_FindElement(m_room, id, nullptr), nullptr) << "still on the layer";
    // A destroyed id, or one of another kind, is answered with 0 and no warning as long as the
    // layer exists. An unknown layer also gives 0, but warns.
    EXPECT_TRUE(m_errors->Warnings().empty());
    EXPECT_EQ(Call("layer_tilemap_exists", {Text("none"), RValue_MakeReal(id)}).real, 0.0);
    EXPECT_EQ(m_errors->Warnings().back(), "layer_tilemap_exists() - specified tilemap not found\n");
}

// Covers the setters and getters on a live tilemap first, then the messages for missing tilemaps,
// missing tile sets and wrong argument counts.
TEST_F(TilemapElementBuiltinsTest, FieldsAndMasksAreStoredAndMissingTilemapsReported)
{
    Load(1);
    AddLayer("tiles", 0);
    const int32_t id = Create("tiles", 2, 2);
    // Tile set 5 does not exist, yet creation accepts it; the fault shows only when a tile size is
    // asked for.
    const int32_t orphan = Create("tiles", 2, 2, 5);
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double read;
    };
    // A null setter marks a value that is only read. Masks are kept as 32 unsigned bits, so -1
    // reads back as 4294967295.
    const Case cases[] = {
        {"tilemap_x", 2.5, "tilemap_get_x", 2.5},
        {"tilemap_y", -7, "tilemap_get_y", -7},
        {"tilemap_set_mask", 4294967295.0, "tilemap_get_mask", 4294967295.0},
        {"tilemap_set_mask", -1, "tilemap_get_mask", 4294967295.0},
        {"tilemap_set_mask", 0x7FFF0, "tilemap_get_mask", 0x7FFF0},
        {nullptr, 0, "tilemap_get_tile_width", 16},
        {nullptr, 0, "tilemap_get_tile_height", 8},
    };
    for (const Case& c : cases) {
        if (c.setter != nullptr) {
            EXPECT_EQ(Call(c.setter, {RValue_MakeReal(id), RValue_MakeReal(c.value)}).real, -1.0) << c.setter;
        }
        EXPECT_EQ(Get(c.getter, id), c.read) << c.getter;
    }
    // Index 12 names no loaded tile set but is stored and returned without a message. The change
    // comes after the tile size checks, which need tile set 0.
    Call("tilemap_tileset", {RValue_MakeReal(id), RValue_MakeReal(12)});
    EXPECT_EQ(RefId(Call("tilemap_get_tileset", {RValue_MakeReal(id)}), kTilesetTag), 12);
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());

    struct Message {
        const char* name;
        int32_t id;
        size_t argc;
        const char* error;
        const char* warning;
    };
    // Missing tilemaps are not reported alike: the mask and frame functions warn, while the
    // position and tile size ones stay silent. Where the argument count is wrong, only that is
    // reported, even for the missing id 999.
    const Message messages[] = {
        {"tilemap_get_tile_width", orphan, 1, "tilemap_get_tile_width() - could not find tileset for this map", ""},
        {"tilemap_get_tile_height", orphan, 1, "tilemap_get_tile_height() - could not find tileset for this map", ""},
        {"tilemap_get_tile_width", 999, 1, "", ""},
        {"tilemap_get_mask", 999, 1, "", "tilemap_get_mask() - couldn't find specified tilemap\n"},
        {"tilemap_set_mask", 999, 2, "", "tilemap_set_mask() - couldn't find specified tilemap\n"},
        {"tilemap_get_frame", 999, 1, "", "tilemap_get_frame() - couldn't find specified tilemap\n"},
        {"tilemap_get_x", 999, 1, "", ""},
        {"tilemap_x", 999, 2, "", ""},
        {"tilemap_get_tileset", 999, 2, "tilemap_get_tileset() - wrong number of arguments", ""},
        {"tilemap_set_height", id, 1, "tilemap_set_height() - wrong number of arguments", ""},
        {"layer_tilemap_create", id, 5, "layer_tilemap_create() - wrong number of arguments", ""},
        {"layer_tilemap_get_colmask", id, 0, "layer_tilemap_get_colmask() - wrong number of arguments", ""},
        {"layer_tilemap_set_colmask", id, 1, "layer_tilemap_set_colmask() - wrong number of arguments", ""},
    };
    for (const Message& m : messages) {
        m_errors->Clear();
        std::vector<RValue> args;
        for (size_t k = 0; k < m.argc; ++k) {
            // The first argument is the id and the others are filled with 1. Layer_tilemap_create
            // thus gets a number where it takes a layer name, which does not matter because the
            // count is refused first.
            args.push_back(RValue_MakeReal(k == 0 ? m.id : 1));
        }
        Call(m.name, args);
        EXPECT_EQ(m_errors->LastError(), m.error) << m.name;
        EXPECT_EQ(m_errors->Warnings().empty() ? std::string() : m_errors->Warnings().back(), m.warning) << m.name;
    }
    EXPECT_EQ(RefId(Call("tilemap_get_tileset", {RValue_MakeReal(999)}), kTilesetTag), -1);
}

// The order of the steps matters: the tilemap starts with no mask of its own and none on its tile
// set, then gains the tile set's, then its own.
TEST_F(TilemapElementBuiltinsTest, CollisionMasksFallBackToTheTileSetsAndMustMatchItsSize)
{
    Load(1);
    AddLayer("tiles", 0);
    const int32_t id = Create("tiles", 2, 2);
    const int32_t empty = Create("tiles", 0, 0);
    // The bounds are inclusive, so 0 to 15 is 16 pixels wide and 0 to 7 is 8 high, exactly one
    // tile.
    const int32_t own = AddSprite(0, 0, 15, 7, 0, 0);     // 16 x 8
    const int32_t same = AddSprite(0, 0, 15, 7, 0, 0);
    const int32_t larger = AddSprite(0, 0, 31, 7, 0, 0);  // 32 x 8
    const RValue id64 = RValue_MakeReal(id);
    EXPECT_EQ(RefId(Call("layer_tilemap_get_colmask", {id64}), kSpriteTag), -1) << "the tile set has none";
    EXPECT_EQ(Call("layer_tilemap_set_colmask", {id64, RValue_MakeReal(same)}).real, -1.0) << "nothing to match";
    // Set on the loaded record directly, so the tilemap, still without its own mask, answers with
    // this one.
    Background_Get(0)->collisionSprite = own;
    EXPECT_EQ(RefId(Call("layer_tilemap_get_colmask", {id64}), kSpriteTag), own);
    // Success answers 0, where the refusal above gave -1. The sprite is passed as a reference here
    // and as a plain number elsewhere; both forms are accepted.
    EXPECT_EQ(Call("layer_tilemap_set_colmask", {id64, RValue_MakeRef(kSpriteTag, same)}).real, 0.0);
    EXPECT_EQ(RefId(Call("layer_tilemap_get_colmask", {id64}), kSpriteTag), same);
    EXPECT_TRUE(m_errors->Errors().empty());
    // A mismatch is an error; when errors are let through the mask is set all the same.
    Call("layer_tilemap_set_colmask", {id64, RValue_MakeReal(larger)});
    EXPECT_EQ(m_errors->LastError(), "layer_tilemap_set_colmask size mismatch, expecting 16 by 8 and received 32 by 8\n");
    EXPECT_EQ(RefId(Call("layer_tilemap_get_colmask", {id64}), kSpriteTag), larger);
    m_errors->Clear();
    Call("layer_tilemap_set_colmask", {id64, RValue_MakeReal(4000)});
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(m_errors->LastError().rfind("layer_tilemap_set_colmask argument 2 invalid reference to (sprite)", 0), 0u)
        << m_errors->LastError();
    // A tilemap without cells has no mask to read or set.
    EXPECT_EQ(RefId(Call("layer_tilemap_get_colmask", {RValue_MakeReal(empty)}), kSpriteTag), -1);
    EXPECT_EQ(Call("layer_tilemap_set_colmask", {RValue_MakeReal(empty), RValue_MakeReal(same)}).real, -1.0);
}

// Frame lengths are in microseconds. At 4 steps a second a step lasts 250000, which is 2.5 frames
// of 100000. From 0 the frame goes to 2.5, then 5.0 less 3 is 2.0, then 4.5 less 3 is 1.5.
TEST_F(TilemapElementBuiltinsTest, TheRoomStepAdvancesTheFrameByTheTileSetsFrameLength)
{
    DataFileTileset animated = m_tilesets[0];
    animated.frameCount = 3;
    animated.tileCount = 1;
    animated.frames = {1, 2, 3};
    animated.frameLength = 100000;  // ten frames a second
    DataFileTileset still = animated;
    still.frameLength = 0;  // a damaged length
    m_tilesets = {animated, still};
    Load(1);
    AddLayer("tiles", 0);
    const int32_t moving = Create("tiles", 1, 1, 0);
    const int32_t stuck = Create("tiles", 1, 1, 1);
    // Tile set 9 does not exist, so there is no frame length to advance by and the frame stays 0,
    // as it does for the length of 0.
    const int32_t orphan = Create("tiles", 1, 1, 9);
    // The game speed is global, so it is saved here and put back at the end for the tests that
    // follow.
    const double fps = GameSpeed_GetFPS(&g_GameSpeed);
    GameSpeed_SetFPS(&g_GameSpeed, 4.0);
    const double expected[] = {2.5, 2.0, 1.5};  // 2.5 a step, wrapped at 3
    for (double frame : expected) {
        Layer_UpdateRoomLayers(m_room);
        EXPECT_FLOAT_EQ(static_cast<float>(Get("tilemap_get_frame", moving)), static_cast<float>(frame));
    }
    EXPECT_EQ(Get("tilemap_get_frame", stuck), 0.0);
    EXPECT_EQ(Get("tilemap_get_frame", orphan), 0.0);
    GameSpeed_SetFPS(&g_GameSpeed, fps);
}

}  // namespace
