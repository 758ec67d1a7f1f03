// Tilemap collision tests: cell edges and ranges, masks, mirror, flip and rotate, animated tiles, hostile tile indexes and tile sets, placed instances, and the collision built-ins naming tilemaps.
#include "LayerBuiltinFixture.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Builtins/CollisionBuiltins.h"
#include "Files/Builtins/GameFamily.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Builtins/PlaceBuiltins.h"
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/DsStore.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/TilemapCollision.h"
#include "Files/Room/Room.h"
#include "Files/Run/CollisionHitList.h"
#include "Platform/MemoryManager.h"

namespace {

// The tile set: 16 x 16 tiles, five tiles of two frames each. Tile t at frame f shows image tile
// kFrames[2t + f]: tile 4 is animated (full, then empty).
constexpr int32_t kTile = 16;
// Tile 4 reads entry 8, image tile 1, at frame 0 and entry 9, image tile 0, at frame 1. The other
// tiles have the same image in both frames, so moving the animation on changes tile 4 alone.
const std::vector<uint32_t> kFrames = {0, 0, 1, 1, 2, 2, 3, 3, 1, 0};
// Image tiles of the collision sprite (80 x 16, one row of five): 0 empty, 1 full, 2 its left
// half, 3 its top-left quarter, 4 empty.
bool ImageSolid(int32_t x, int32_t y)
{
    // Gives the solid pixels that PaintedSprite copies into the mask. At x = 39 the tile is 2 and
    // u is 7, which is solid; at x = 40 u is 8, which is clear.
    const int32_t tile = x / kTile;
    const int32_t u = x % kTile;
    return tile == 1 || (tile == 2 && u < kTile / 2) || (tile == 3 && u < kTile / 2 && y < kTile / 2);
}

// Cell words of the 4 x 3 tilemap: index 7 lies past the tile set's five tiles.
constexpr uint32_t kCells[3][4] = {
    {1, 2, 2 | TILE_MIRROR_BIT, 3},
    {7, 2 | TILE_ROTATE_BIT, 3 | TILE_FLIP_BIT, 4},
    {0, 0, 0, 1},
};
// The tilemap lies at (100, 50) on a layer offset by 10 along x: cells start at (110, 50).
constexpr float kOriginX = 110.0f;
// The layer has no offset along y, so this is the tilemap's own y.
constexpr float kOriginY = 50.0f;
// Comparisons with it are false, so a range test has to be written such that it fails and does not
// let the value through to a cell number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets up one tilemap with a painted collision sprite in the running room, and gives the tests
// helpers to aim at a fraction of a cell. Most checks come in pairs: the coarse answer, where a
// non-empty cell under the shape is enough, and the precise one, which needs a solid pixel of the
// tile's mask. Tests change the tile set, sprite, masks or frame in place, and SetUp builds them
// anew for the next test.
class TilemapCollisionTest : public LayerGameTest {
protected:
    void SetUp() override
    {
        LayerGameTest::SetUp();
        int32_t id = -1;
        // The function table outlives a single test, so the game functions are registered just
        // once, when collision_point is not there yet.
        if (!Function_Find("collision_point", &id)) {
            Function_Game_Register();
        }
        // Saved before a test can change it; TearDown puts it back even when a test stops halfway.
        m_savedGlobalMask = g_TilemapGlobalMask;
        DataFileTileset tiles;
        tiles.name = "ts_walls";
        tiles.tileWidth = kTile;
        tiles.tileHeight = kTile;
        tiles.columns = 5;
        tiles.frameCount = 2;
        tiles.tileCount = 5;
        // Two frames for each of five tiles, so the table must hold ten entries.
        tiles.frames = kFrames;
        m_tilesets = {tiles};
        // The tile sets and stored layers have to be filled in by now, since they go into the game
        // data loaded here.
        Load(1, m_storedLayers);
        m_sprite = PaintedSprite();
        // The background for tile set 0 exists after loading, so the sprite can be attached only
        // at this point.
        Background_Get(0)->collisionSprite = m_sprite;
        CLayer* layer = AddLayer("tiles", 0);
        // The offset makes sure that the layer's position is added to the tilemap's: 10 + 100
        // gives kOriginX.
        layer->x = 10.0f;
        m_map = Layer_NewTilemapElement();
        m_map->tilesetIndex = 0;
        m_map->width = 4;
        m_map->height = 3;
        m_map->x = 100.0f;
        m_map->y = 50.0f;
        m_map->cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(sizeof(uint32_t) * 12));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Row by row: kCells[1][2] goes to cell 1 * 4 + 2 = 6.
                m_map->cells[r * 4 + c] = kCells[r][c];
            }
        }
        Layer_AddElement(m_room, layer, m_map, true);
    }

    void TearDown() override
    {
        g_TilemapGlobalMask = m_savedGlobalMask;
        // Lists made by a test live in a shared store and would otherwise still be there for the
        // next one.
        DS_ResetStoreForTests();
        LayerGameTest::TearDown();
    }

    int32_t PaintedSprite()
    {
        // The box edges are inclusive, so 0 to 79 and 0 to 15 make 80 x 16 pixels.
        const int32_t index = AddSprite(0, 0, 79, 15, 0, 0, SPRITE_COLLISION_PRECISE);
        CSprite* sprite = Sprite_Get(index);
        // Not an ASSERT, because that macro returns without a value and can't be used in a
        // function that returns an index.
        EXPECT_TRUE(sprite->AllocateOwnedMasks(1));
        for (int32_t y = 0; y < kTile; ++y) {
            for (int32_t x = 0; x < 5 * kTile; ++x) {
                if (ImageSolid(x, y)) {
                    // One bit per pixel, with the leftmost pixel in the highest bit. Pixel x = 21
                    // is byte 2, bit 0x80 >> 5 = 0x04. The row step is asked from the sprite and
                    // not worked out from the width here.
                    sprite->ownedMasks[0].bits[y * sprite->MaskRowBytes() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        return index;
    }

    // A point at fractions across a cell.
    static float CellX(int32_t column, float fraction) { return kOriginX + (static_cast<float>(column) + fraction) * kTile; }
    // CellY(1, 0.25f) is 50 + 1.25 * 16 = 70, a quarter of the way down the second row.
    static float CellY(int32_t row, float fraction) { return kOriginY + (static_cast<float>(row) + fraction) * kTile; }

    // The tag tells a tilemap from an object: a bare number in the same argument names an object,
    // as the arrays in the built-in test show.
    RValue MapRef() const { return RValue_MakeRef(TILEMAP_REF_TAG, m_map->id); }

    int32_t m_sprite = -1;
    CLayerTilemapElement* m_map = nullptr;
    uint32_t m_savedGlobalMask = 0;
    // Layers the stored room 0 gets besides the fixture's own.
    std::vector<DataFileLayer> m_storedLayers;
};

// The stored room holds a 3 x 2 tilemap at the layer offset (40, 0) whose cells are still encoded
// in the game data: a first row of tile 1, a second row empty.
class StoredTilemapCollisionTest : public TilemapCollisionTest {
protected:
    void SetUp() override
    {
        // The layer has to be in m_storedLayers before the base SetUp runs, because that is where
        // the room data is loaded.
        DataFileLayer tiles;
        tiles.name = "stored_tiles";
        tiles.id = 40;
        tiles.type = 4;
        tiles.x = 40.0f;
        tiles.tileset = 0;
        tiles.tilemapWidth = 3;
        tiles.tilemapHeight = 2;
        // Two runs of three words fill the 3 x 2 cells.
        tiles.cells = {0x82, 1, 0, 0, 0, 0x82, 0, 0, 0, 0};  // three 1s, then three 0s
        m_storedLayers = {tiles};
        TilemapCollisionTest::SetUp();
    }
};

// Cells include their left and top edges but not the right and bottom ones, so x = 110 + 64 = 174
// is outside. A point 5 pixels left of the origin gives -5 / 16, which would become column 0 if
// the fraction were simply cut off; it must count as outside. Turning a tile by the rotate bit
// moves its left side to the top.
TEST_F(TilemapCollisionTest, PointsAgainstCellsAndTileMasks)
{
    struct Case {
        const char* what;
        float x, y;
        bool coarse;   // without precise testing
        bool precise;  // with the tile masks
    };
    const Case cases[] = {
        {"full tile", CellX(0, 0.5f), CellY(0, 0.5f), true, true},
        {"left of the origin by less than a cell", kOriginX - 5, CellY(0, 0.5f), false, false},
        {"above the origin by less than a cell", CellX(0, 0.5f), kOriginY - 0.5f, false, false},
        {"on the right edge", kOriginX + 4 * kTile, CellY(0, 0.5f), false, false},
        {"on the bottom edge", CellX(3, 0.5f), kOriginY + 3 * kTile, false, false},
        {"left half, solid side", CellX(1, 0.25f), CellY(0, 0.5f), true, true},
        {"left half, clear side", CellX(1, 0.75f), CellY(0, 0.5f), true, false},
        {"mirrored left half, left side", CellX(2, 0.25f), CellY(0, 0.5f), true, false},
        {"mirrored left half, right side", CellX(2, 0.75f), CellY(0, 0.5f), true, true},
        {"quarter, solid", CellX(3, 0.25f), CellY(0, 0.25f), true, true},
        {"quarter, clear", CellX(3, 0.75f), CellY(0, 0.25f), true, false},
        {"index past the tile set", CellX(0, 0.5f), CellY(1, 0.5f), false, false},
        {"rotated left half becomes the top half", CellX(1, 0.75f), CellY(1, 0.25f), true, true},
        {"rotated left half, bottom", CellX(1, 0.25f), CellY(1, 0.75f), true, false},
        {"flipped quarter is the bottom-left one", CellX(2, 0.25f), CellY(1, 0.75f), true, true},
        {"flipped quarter, top-left", CellX(2, 0.25f), CellY(1, 0.25f), true, false},
        {"animated tile at frame 0", CellX(3, 0.5f), CellY(1, 0.5f), true, true},
        {"empty cell", CellX(1, 0.5f), CellY(2, 0.5f), false, false},
        {"not a number", kNaN, CellY(0, 0.5f), false, false},
    };
    // The two answers may differ only where the point is over a clear pixel of a non-empty tile.
    for (const Case& c : cases) {
        EXPECT_EQ(Tilemap_PointPlace(c.x, c.y, m_map->id, nullptr, false), c.coarse) << c.what;
        EXPECT_EQ(Tilemap_PointPlace(c.x, c.y, m_map->id, nullptr, true), c.precise) << c.what;
    }
    // The next animation frame shows the empty image tile.
    m_map->frame = 1.0f;
    // Tile 4 now reads entry 2 * 4 + 1 = 9, which is the empty image tile, so even the coarse test
    // finds nothing.
    EXPECT_FALSE(Tilemap_PointPlace(CellX(3, 0.5f), CellY(1, 0.5f), m_map->id, nullptr, false));
    // Tile 1 reads entry 3, which is the same full image as in frame 0.
    EXPECT_TRUE(Tilemap_PointPlace(CellX(0, 0.5f), CellY(0, 0.5f), m_map->id, nullptr, true));
    // A frame outside the frames per tile would read past the frame table: every cell is empty.
    m_map->frame = 2.0f;
    // For tile 1, entry 2 * 1 + 2 = 4 is still inside the table but belongs to tile 2. Checking
    // just the table's length would give a hit here, so the frame itself has to be compared with
    // the frame count.
    EXPECT_FALSE(Tilemap_PointPlace(CellX(0, 0.5f), CellY(0, 0.5f), m_map->id, nullptr, false));
}

// The rectangle, ellipse and line tests share one table. Unlike a point, a rectangle whose right
// edge is exactly on a cell's left edge counts as touching that cell in the coarse test, while the
// precise one finds no solid pixel there.
TEST_F(TilemapCollisionTest, ShapesVisitTheCellsUnderThem)
{
    // Infinite corners have to be clipped to the tilemap before they become cell numbers, since
    // converting an infinity to an integer is undefined in C++.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int shape;  // 0 rectangle, 1 ellipse, 2 line
        float x1, y1, x2, y2;
        bool coarse;
        bool precise;
    };
    const Case cases[] = {
        {"right edge on the first cell's left edge", 0, 100, 52, kOriginX, 60, true, false},
        {"inside the clear half", 0, CellX(1, 0.6f), CellY(0, 0.2f), CellX(1, 0.9f), CellY(0, 0.4f), true, false},
        {"across the solid half", 0, CellX(1, 0.2f), CellY(0, 0.2f), CellX(1, 0.9f), CellY(0, 0.4f), true, true},
        {"corners given backwards", 0, CellX(1, 0.9f), CellY(0, 0.4f), CellX(1, 0.2f), CellY(0, 0.2f), true, true},
        {"over empty cells only", 0, CellX(0, 0.2f), CellY(2, 0.2f), CellX(2, 0.8f), CellY(2, 0.8f), false, false},
        {"not a number", 0, kNaN, 0, 1000, 1000, false, false},
        {"infinite, clipped to the tilemap", 0, -inf, -inf, inf, inf, true, true},
        {"beyond the tilemap", 0, 500, 500, 600, 600, false, false},
        {"ellipse over the full tile", 1, kOriginX, kOriginY, kOriginX + kTile, kOriginY + kTile, true, true},
        {"ellipse in the clear half", 1, CellX(1, 0.6f), CellY(0, 0.3f), CellX(1, 0.95f), CellY(0, 0.7f), true, false},
        {"line along the first row", 2, 100, CellY(0, 0.5f), 200, CellY(0, 0.5f), true, true},
        {"line backwards", 2, 200, CellY(0, 0.5f), 100, CellY(0, 0.5f), true, true},
        {"line over empty cells", 2, kOriginX, CellY(2, 0.5f), CellX(2, 0.9f), CellY(2, 0.5f), false, false},
        {"line into the last cell", 2, kOriginX, CellY(2, 0.5f), CellX(3, 0.5f), CellY(2, 0.5f), true, true},
        {"line under the tilemap", 2, 100, kOriginY + 3 * kTile + 1, 200, kOriginY + 3 * kTile + 1, false, false},
        {"line through the clear half", 2, CellX(1, 0.7f), CellY(0, 0.1f), CellX(1, 0.8f), CellY(0, 0.9f), true, false},
    };
    for (const Case& c : cases) {
        // Both modes run on the same shape, so a wrong choice of cells shows in the coarse answer
        // and a wrong mask lookup in the precise one.
        for (bool precise : {false, true}) {
            bool hit = false;
            switch (c.shape) {
            case 0:
                hit = Tilemap_CollisionRect(c.x1, c.y1, c.x2, c.y2, m_map->id, nullptr, precise);
                break;
            case 1:
                hit = Tilemap_CollisionEllipse(c.x1, c.y1, c.x2, c.y2, m_map->id, nullptr, precise);
                break;
            default:
                hit = Tilemap_CollisionLine(c.x1, c.y1, c.x2, c.y2, m_map->id, nullptr, precise);
                break;
            }
            EXPECT_EQ(hit, precise ? c.precise : c.coarse) << c.what << (precise ? " precise" : "");
        }
    }
}

// The rectangle covers several solid cells, yet the tilemap goes into the list as a single entry.
TEST_F(TilemapCollisionTest, MasksHideCellsAndHitsAreListedOnce)
{
    CollisionHitList hits;
    EXPECT_TRUE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id, &hits, false));
    ASSERT_EQ(hits.Size(), 1u);
    // A tilemap hit carries the element's id and no instance, so code that walks a hit list must
    // check before using the instance.
    EXPECT_EQ(hits[0].instance, nullptr);
    EXPECT_EQ(hits[0].tilemapId, m_map->id);
    // Clearing the index bits through the element's mask or the global one empties every cell.
    m_map->mask = TILEMAP_DEFAULT_MASK & ~TILE_INDEX_MASK;
    // With the index bits hidden, each word reads as index 0, the empty tile, whatever its other
    // bits are.
    EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id, nullptr, false));
    EXPECT_FALSE(Tilemap_PointPlace(CellX(0, 0.5f), CellY(0, 0.5f), m_map->id, nullptr, false));
    m_map->mask = TILEMAP_DEFAULT_MASK;
    g_TilemapGlobalMask = ~TILE_INDEX_MASK;
    // At y = 58 the line runs through the middle of the first row (50 to 66), so it would hit
    // without the mask.
    EXPECT_FALSE(Tilemap_CollisionLine(0, 58, 1000, 58, m_map->id, nullptr, false));
    g_TilemapGlobalMask = m_savedGlobalMask;
    // Clearing the mirror bit through a mask turns the mirrored tile back.
    m_map->mask = TILEMAP_DEFAULT_MASK & ~TILE_MIRROR_BIT;
    // The mirrored left half is solid on its right side. With the mirror bit hidden, the solid
    // side is on the left again, where this point lies.
    EXPECT_TRUE(Tilemap_PointPlace(CellX(2, 0.25f), CellY(0, 0.5f), m_map->id, nullptr, true));
}

// Each case would make a tile size, a tile step or the number of tiles per image row zero, and
// dividing by that must be avoided. The values are written into the loaded tile set and sprite, so
// they are put right again before the later checks.
TEST_F(TilemapCollisionTest, HostileTileSetsGiveNoHit)
{
    CBackground* set = Background_Get(0);
    struct Case {
        const char* what;
        int32_t tileWidth, tileHeight, separatorX, spriteWidth;
    };
    // In the third case the step from tile to tile is 16 - 16 = 0. In the last, 15 / 16 gives no
    // tile in a row.
    const Case cases[] = {
        {"tile width 0", 0, kTile, 0, 80},
        {"tile height 0", kTile, 0, 0, 80},
        {"tile and separation cancel out", kTile, kTile, -kTile, 80},
        {"no whole tile per image row", kTile, kTile, 0, kTile - 1},
    };
    for (const Case& c : cases) {
        // All four values are set for every case, so nothing carries over from the one before.
        set->tileWidth = c.tileWidth;
        set->tileHeight = c.tileHeight;
        set->tileSeparatorX = c.separatorX;
        Sprite_Get(m_sprite)->width = c.spriteWidth;
        EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id, nullptr, true)) << c.what;
        EXPECT_FALSE(Tilemap_PointPlace(CellX(0, 0.5f), CellY(0, 0.5f), m_map->id, nullptr, true)) << c.what;
    }
    set->tileWidth = set->tileHeight = kTile;
    set->tileSeparatorX = 0;
    Sprite_Get(m_sprite)->width = 5 * kTile;
    // A tile whose image rectangle lies outside the collision sprite is never read.
    Sprite_Get(m_sprite)->width = 3 * kTile;
    // Image tile 3 starts at pixel 48 of the painted row, and the sprite is now just 48 pixels
    // wide.
    EXPECT_FALSE(Tilemap_PointPlace(CellX(3, 0.25f), CellY(0, 0.25f), m_map->id, nullptr, true));
    // No collision sprite, or an element that is not a tilemap: no hit.
    Sprite_Get(m_sprite)->width = 5 * kTile;
    set->collisionSprite = -1;
    // The coarse test needs a collision sprite as well, although it doesn't look at the pixels.
    EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id, nullptr, false));
    // The element's own collision mask is used when the tile set has no collision sprite.
    m_map->collisionMask = m_sprite;
    EXPECT_TRUE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id, nullptr, false));
    EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id + 1000, nullptr, false));
    // A missing tile set raises, naming the test.
    m_map->tilesetIndex = 9;
    // The list compared below must hold just the errors of the next two calls.
    m_errors->Clear();
    EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id, nullptr, false));
    EXPECT_FALSE(Tilemap_CollisionEllipse(0, 0, 1000, 1000, m_map->id, nullptr, false));
    // Raising does not stop the test here, because the fixture records the texts; both calls come
    // back with no hit.
    EXPECT_EQ(m_errors->Errors(),
              (std::vector<std::string>{"Tilemap_CollisionRect() - could not find tileset for this map",
                                        "Tilemap_CollisionEllipse() - could not find tileset for this map"}));
}

// The mover's box is 8 x 8. At x = 103 it reaches 111 and covers one pixel of the first cell,
// which hits; at 102.4 it covers 0.4 of a pixel, which rounds to 0 and doesn't.
TEST_F(TilemapCollisionTest, PlacedInstancesRoundTheirOverlapOrTestMasks)
{
    AddObject(0, "mover", OBJECT_FLAGS_INITIAL, AddSprite(0, 0, 7, 7, 0, 0));
    // Run after the objects are added and before an instance is made from them.
    Object_LinkAll();
    CInstance* mover = MakeInstance(0, 0, 0);
    mover->ComputeBoundingBox(true);
    // Tile sprite in the rectangle mode: only the rounded overlap of the box with solid cells counts.
    Sprite_Get(m_sprite)->collisionKind = SPRITE_COLLISION_RECTANGLE;
    struct Case {
        const char* what;
        float x, y;
        bool coarse;
        bool precise;  // tile masks
    };
    // At CellX(1, 0.55f) the box spans 134.8 to 142.8. The solid half of cell 1 ends at 134 and
    // that of the mirrored cell 2 starts at 150, so the masks give no hit although both cells are
    // covered.
    const Case cases[] = {
        {"touching the first cell's left edge", kOriginX - 8, 54, false, false},
        {"one pixel in", kOriginX - 7, 54, true, true},
        {"half a pixel in", kOriginX - 7.6f, 54, false, false},
        {"in the clear half and the mirrored tile's clear half", CellX(1, 0.55f), 54, true, false},
        {"in the solid half", CellX(1, 0.2f), 54, true, true},
        {"under the tilemap", CellX(0, 0), kOriginY + 3 * kTile, false, false},
    };
    for (const Case& c : cases) {
        Sprite_Get(m_sprite)->collisionKind = SPRITE_COLLISION_RECTANGLE;
        // The last argument stays true in both calls. What switches between box overlap and tile
        // masks here is the collision kind of the tile sprite.
        EXPECT_EQ(Tilemap_InstancePlace(mover, c.x, c.y, m_map->id, nullptr, true), c.coarse) << c.what;
        Sprite_Get(m_sprite)->collisionKind = SPRITE_COLLISION_PRECISE;
        EXPECT_EQ(Tilemap_InstancePlace(mover, c.x, c.y, m_map->id, nullptr, true), c.precise) << c.what;
        // The test places the mover at the given position for a moment, so its own position and
        // box have to be back afterwards.
        EXPECT_EQ(mover->x, 0.0f);
        EXPECT_EQ(mover->bbox[BOX_RIGHT], 8.0f);
    }
}

// The error is thrown while the mover stands at the tested position, so putting it back must not
// depend on the function reaching its normal end.
TEST_F(TilemapCollisionTest, AMissingTileSetPutsThePlacedInstanceBack)
{
    AddObject(0, "mover", OBJECT_FLAGS_INITIAL, AddSprite(0, 0, 7, 7, 0, 0));
    Object_LinkAll();
    CInstance* mover = MakeInstance(3, 4, 0);
    mover->ComputeBoundingBox(true);
    // Taken at (3, 4), so a box recomputed at another place could not match it.
    const float home[4] = {mover->bbox[0], mover->bbox[1], mover->bbox[2], mover->bbox[3]};
    m_map->tilesetIndex = 9;
    {
        // Lives in its own block, so raising stops throwing before the checks below.
        ScriptErrorCapture throwing(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Tilemap_InstancePlace(mover, CellX(0, 0), CellY(0, 0), m_map->id, nullptr, true), ScriptErrorThrown);
    }
    EXPECT_EQ(mover->x, 3.0f);
    EXPECT_EQ(mover->y, 4.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mover->bbox[i], home[i]);
    }
    // The box is valid again, not just marked for a later recomputation.
    EXPECT_FALSE(mover->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

TEST_F(TilemapCollisionTest, BuiltinsNameTilemapsAsTargets)
{
    const int32_t sprite = AddSprite(0, 0, 7, 7, 0, 0);
    AddObject(0, "block", OBJECT_FLAGS_INITIAL, sprite);
    // Has no instances, so it can stand in an array as a target that doesn't hit.
    AddObject(1, "absent", OBJECT_FLAGS_INITIAL, sprite);
    Object_LinkAll();
    // Its box runs from 190 to 198, while the tilemap ends at 174, so no hit on one can be
    // mistaken for the other.
    CInstance* block = MakeInstance(190, 54, 0);  // beyond the tilemap's right edge, on the first row
    block->ComputeBoundingBox(true);
    // collision_point on a solid tile answers the tilemap reference.
    RValue found = Call("collision_point", {RValue_MakeReal(CellX(0, 0.5f)), RValue_MakeReal(58), MapRef(),
                                             RValue_MakeReal(1), RValue_MakeReal(0)});
    EXPECT_EQ(RefId(found, TILEMAP_REF_TAG), m_map->id);
    // Arrays in element order: the first element that hits.
    auto rectangleOver = [&](std::vector<RValue> targets) {
        // The targets are copied by index into a script array, because the order of the elements
        // is what is being tested.
        RValue array = RValue_MakeUndefined();
        RValue_SetNewArray(&array, nullptr);
        for (size_t i = 0; i < targets.size(); ++i) {
            RValue_SetIndexed(&array, &targets[i], nullptr, static_cast<int32_t>(i));
        }
        return Call("collision_rectangle", {RValue_MakeReal(100), RValue_MakeReal(52), RValue_MakeReal(200),
                                            RValue_MakeReal(60), array, RValue_MakeReal(0), RValue_MakeReal(0)});
    };
    // Object 1 finds nothing, so the tilemap answers although object 0 would hit as well.
    EXPECT_EQ(RefId(rectangleOver({RValue_MakeReal(1), MapRef(), RValue_MakeReal(0)}), TILEMAP_REF_TAG), m_map->id);
    // The rectangle reaches from 100 to 200 and covers both targets; with the order turned round
    // the block answers.
    EXPECT_EQ(RefId(rectangleOver({RValue_MakeReal(0), MapRef()}), INSTANCE_REF_TAG), block->id);
    // An ordered line list: the tilemap is placed by its own position (100, 50), the block by its
    // x and y; each appears once.
    RValue list = RValue_MakeUndefined();
    F_DsListCreate(list, nullptr, nullptr, 0, nullptr);
    const int32_t listIndex = static_cast<int32_t>(KVGetInt32(&list, 0));
    // The line crosses the tilemap as well, but the target -3 yields the block alone. The tilemap
    // has to be named by its reference, as in the next call.
    RValue count = Call("collision_line_list",
                        {RValue_MakeReal(200), RValue_MakeReal(58), RValue_MakeReal(100), RValue_MakeReal(58),
                         RValue_MakeReal(-3), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(listIndex),
                         RValue_MakeReal(1)});
    EXPECT_EQ(count.real, 1.0);
    count = Call("collision_line_list",
                 {RValue_MakeReal(100), RValue_MakeReal(58), RValue_MakeReal(200), RValue_MakeReal(58), MapRef(),
                  RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(listIndex), RValue_MakeReal(1)});
    // Counts what this call found, not the length of the list, which is 2 by now because the hits
    // are appended.
    EXPECT_EQ(count.real, 1.0);
    CDS_List* l = DS_GetList(listIndex);
    // Stops the test before the two entries are read.
    ASSERT_EQ(l->Size(), 2);
    EXPECT_EQ(RefId(*l->GetValue(0), INSTANCE_REF_TAG), block->id);
    EXPECT_EQ(RefId(*l->GetValue(1), TILEMAP_REF_TAG), m_map->id);
    // instance_place onto a solid tile answers the tilemap; place_meeting and position_meeting agree.
    RValue placeArgs[3] = {RValue_MakeReal(CellX(0, 0.25f)), RValue_MakeReal(CellY(0, 0.25f)), MapRef()};
    RValue result = RValue_MakeUndefined();
    // Called directly and not through the fixture, so that the block can be passed as the instance
    // the function runs for.
    F_InstancePlace(result, block, nullptr, 3, placeArgs);
    EXPECT_EQ(RefId(result, TILEMAP_REF_TAG), m_map->id);
    F_PlaceMeeting(result, block, nullptr, 3, placeArgs);
    EXPECT_EQ(result.real, 1.0);
    F_PositionMeeting(result, block, nullptr, 3, placeArgs);
    EXPECT_EQ(result.real, 1.0);
    // Placing it for the tests has not moved the block for good.
    EXPECT_EQ(block->x, 190.0f);
}

TEST_F(StoredTilemapCollisionTest, AStoredRoomsEncodedCellsAreDecodedFirst)
{
    Call("layer_set_target_room", {RValue_MakeReal(0)});
    auto* stored = static_cast<CLayerTilemapElement*>(Layer_FindByName(Room_Get(0), "stored_tiles")->elements.first);
    // Shows that the decoding is done by the collision test below and not by loading or finding
    // the element.
    ASSERT_TRUE(Tilemap_CellsEncoded(stored));
    // x = 40 + 2.5 * 16 = 80 is in the third column and y = 8 in the first row, the last of the
    // three solid cells.
    EXPECT_TRUE(Tilemap_PointPlace(40 + 2.5f * kTile, 8, stored->id, nullptr, true));
    EXPECT_FALSE(Tilemap_CellsEncoded(stored));
    // y = 24 is in the second row, whose decoded words are 0.
    EXPECT_FALSE(Tilemap_PointPlace(40 + 2.5f * kTile, 24, stored->id, nullptr, true));
    // One pixel left of the layer's offset of 40.
    EXPECT_FALSE(Tilemap_PointPlace(39, 8, stored->id, nullptr, false));
    // The running room's tilemap is not in the target room.
    EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 1000, 1000, m_map->id, nullptr, false));
}

}  // namespace
