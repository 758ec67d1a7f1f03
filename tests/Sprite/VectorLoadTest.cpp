// Tests vector sprite data: SWF and SVG payloads through the sprite chunk and the loaders, damage, gradients and bitmap decoding.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/DataReader.h"
#include "Files/Runner/GameFile.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/VectorBitmap.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Sprite/VectorGradient.h"
#include "Files/Sprite/VectorLoad.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/VectorPayloadWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The index must name a shape item: the item's shape is dereferenced without a check, so an index
// naming a bitmap item won't do.
const VectorShape& ShapeItem(const CSprite& sprite, int k)
{
    return *static_cast<const SwfItem*>(sprite.swfItems[k])->shape;
}

const SwfTimeline& Timeline(const CSprite& sprite)
{
    return *static_cast<const SwfTimeline*>(sprite.swfTimeline);
}

// One square shape (20 x 10 at 2, 4) placed once in one frame; bounds in twips.
SwfWords OneSquare(int32_t version, bool versioned = true)
{
    SwfWords swf;
    swf.versioned = versioned;
    swf.version = version;
    SwfItemWords item;
    item.id = 7;
    item.shape = VectorWriter_Square(2, 4, 22, 14, 0xFF0000FFu);
    swf.items.push_back(item);
    // The order is min x, max x, min y, max y. At 20 twips to the pixel these are 2, 22, 4 and 14,
    // the same box as the square.
    const float bounds[4] = {40, 440, 80, 280};
    std::memcpy(swf.bounds, bounds, sizeof bounds);
    SwfFrameWords frame;
    // The first argument is the item's position in the list, here 0, not its id, which is 7.
    frame.objects.push_back(VectorWriter_Object(0, 1));
    swf.frames.push_back(frame);
    return swf;
}

// A fringe and offsets per vertex, which only 11- and 13-word subshapes carry.
SwfWords WithFringe(SwfWords swf)
{
    // The four fringe entries index the square's four vertices, so they must stay below 4. The
    // offsets are pairs, eight numbers for four vertices. The argument is a copy, so the caller's
    // words stay unchanged.
    VectorSubshapeWords& sub = swf.items[0].shape.groups[0].subshapes[0];
    sub.fillFringe = {0, 1, 1, 2};
    sub.fillOffsets = {0, -1, 1, 0, 0, 1, -1, 0};
    return swf;
}

// Offers two ways in: LoadSprite sends a payload through a whole game image and the sprite chunk,
// while LoadKvsBytes calls the SWF loader directly on bytes in memory. Tests use the second where
// the record's own box, origin and collision kind would get in the way.
class VectorLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Reset();
        Sprite_ListenForDeletes();
    }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        Sprite_Init();
        GameFile_Unload();
        CodeChunks_ForgetPatchedImage();
    }

    bool LoadImage(std::vector<uint8_t> image)
    {
        // Unloads the previous game while its bytes still exist, then keeps the new ones in the
        // member for as long as the game is loaded.
        Reset();
        m_image = std::move(image);
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    // One data-file sprite of the kind with the payload, box (0, 0)-(9, 9) and origin (3, 4).
    bool LoadSprite(uint32_t kind, const std::vector<uint32_t>& payload, uint32_t collisionKind = 1)
    {
        // Kind 1 carries SWF data and kind 3 SVG data. Width and height are not set here, because
        // the tests expect the loaders to work them out from the payload.
        DataFileSprite s;
        s.name = "spr_vector";
        s.kind = kind;
        s.bboxRight = 9;
        s.bboxBottom = 9;
        s.xorigin = 3;
        s.yorigin = 4;
        s.collisionKind = collisionKind;
        s.payloadWords = payload;
        DataFileWriter writer;
        writer.AddHeader(DataFileHeader{});
        writer.AddSprites({s});
        return LoadImage(writer.Finish());
    }

    // The data as a ".kvs" file read in memory.
    bool LoadKvsBytes(CSprite& sprite, const std::vector<uint8_t>& bytes, int32_t xo, int32_t yo)
    {
        // The reader's name becomes the prefix of error messages, which is why failures here begin
        // with "sprite_add:". The last argument of the load is the number of texture entries, 0
        // for a file. Callers pass a temporary and inspect the sprite after it is gone, so what
        // the sprite keeps must not point into the bytes.
        DataReader reader("sprite_add", bytes.data(), bytes.size());
        return Sprite_LoadSWF(sprite, reader, 0, xo, yo, 0);
    }

    std::vector<uint8_t> m_image;
};

// Loads the same square in four layouts. A wrong subshape size or a missed table would shift the
// words that follow, so reading the vertices and triangles back intact shows that the layout was
// chosen correctly.
TEST_F(VectorLoadTest, SwfVersionsChooseTheSubshapeLayout)
{
    struct Case {
        const char* what;
        SwfWords swf;
        size_t fringeEdges;  // what a 9-word subshape cannot carry reads as none
    };
    SwfWords tables = WithFringe(OneSquare(9));
    // The tables stand ahead of the data under test and have to be stepped over by their exact
    // length.
    tables.jpegTables = std::vector<uint8_t>(16, 0xAB);
    const Case cases[] = {
        {"header 0x80000010 and version 9: 16 bytes of tables", tables, 4},
        {"header 0: version 4, nine words", OneSquare(4, false), 0},
        {"version 5: eleven words", WithFringe(OneSquare(5)), 4},
        {"version 6: thirteen words", WithFringe(OneSquare(6)), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadSprite(1, VectorWriter_SwfPayload(0, VectorWriter_Swf(c.swf))));
        const CSprite& sprite = *Sprite_Get(0);
        ASSERT_EQ(sprite.swfItemCount, 1);
        const VectorShape& shape = ShapeItem(sprite, 0);
        ASSERT_EQ(shape.groups.size(), 1u);
        const VectorSubshape& sub = shape.groups[0].subshapes[0];
        EXPECT_EQ(sub.fillVertices, (std::vector<float>{2, 4, 22, 4, 22, 14, 2, 14}));
        EXPECT_EQ(sub.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(sub.fillFringeEdges.size(), c.fringeEdges);
        // Counts drawn vertices, three for each of the two triangles, not the square's four
        // corners.
        EXPECT_EQ(shape.vertexCount, 6);
        // Antialiasing adds three vertices for each fringe entry: 6 + 3 * 4 = 18 with the fringe,
        // and 6 where the layout has none.
        EXPECT_EQ(shape.vertexCountAA, 6 + 3 * static_cast<int32_t>(c.fringeEdges));
        EXPECT_EQ(shape.noCache, 0);
        EXPECT_EQ(sprite.frameCount, 1);
        EXPECT_FLOAT_EQ(Timeline(sprite).bounds[1], 22.0f);
        // A data-file sprite keeps its record's box and origin.
        EXPECT_EQ(sprite.xorigin, 3);
        EXPECT_EQ(sprite.bbox[BOX_RIGHT], 9.0f);
        EXPECT_EQ(sprite.boundingRadius, 7);  // trunc(sqrt(6^2 + 5^2)) = 7, not rounded up
    }
}

// Gives each input word its own value, so a swapped or shifted word shows up as a wrong number.
TEST_F(VectorLoadTest, DisplayObjectsReorderTheirColourWords)
{
    SwfWords swf = OneSquare(9);
    SwfObjectWords& o = swf.frames[0].objects[0];
    for (uint32_t k = 0; k < 8; ++k) {
        // Words 4 to 11 receive 10 to 17. In both groups of four the first and third words trade
        // places and the fourth stays, so 10, 11, 12, 13 is read as 12, 11, 10, 13.
        o.words[4 + k] = 10 + k;
    }
    const float bounds[4] = {20, 40, 60, 80};
    std::memcpy(&o.words[12], bounds, sizeof bounds);
    const float matrix[6] = {2, 3, 5, 7, 11, 13};  // a, c, tx, b, d, ty
    std::memcpy(&o.words[16], matrix, sizeof matrix);
    ASSERT_TRUE(LoadSprite(1, VectorWriter_SwfPayload(9, VectorWriter_Swf(swf))));
    const SwfDisplayObject& object = Timeline(*Sprite_Get(0)).frames[0].objects[0];
    const int32_t multiply[4] = {12, 11, 10, 13};
    const int32_t add[4] = {16, 15, 14, 17};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(object.colourMultiply[k], multiply[k]) << k;
        EXPECT_EQ(object.colourAdd[k], add[k]) << k;
        EXPECT_FLOAT_EQ(object.bounds[k], bounds[k] * 0.05f) << k;
    }
    // The six numbers spread into a 4 x 4 matrix: a and b go to 0 and 1, c and d to 4 and 5, tx
    // and ty to 12 and 13. The rest is identity. Unlike the bounds, the translation is not scaled
    // by 0.05.
    const float expected[16] = {2, 7, 0, 0, 3, 11, 0, 0, 0, 0, 1, 0, 5, 13, 0, 1};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(object.matrix[k], expected[k]) << k;
    }
}

TEST_F(VectorLoadTest, MasksOrTheTimelineSizeTheSprite)
{
    // The record's 10 x 10 box: 2 bytes per mask row; two runs of 128 set bits fill the first rows.
    SwfWords masked = OneSquare(9);
    masked.maskWidth = 30;
    masked.maskHeight = 20;
    // A run byte keeps its bit value in the top bit and its length less one in the lower seven, so
    // 0xFF means 127 + 1 = 128 set bits.
    masked.masks = {{0x80 | 0x7F, 0x80 | 0x7F, 0x00}};
    ASSERT_TRUE(LoadSprite(1, VectorWriter_SwfPayload(9, VectorWriter_Swf(masked))));
    const CSprite& sprite = *Sprite_Get(0);
    // With masks present, the size is the one stored with them, not the timeline's 22 x 14.
    EXPECT_EQ(sprite.width, 30);
    EXPECT_EQ(sprite.height, 20);
    ASSERT_NE(sprite.GetCollisionMask(0), nullptr);
    EXPECT_EQ(sprite.GetCollisionMask(0)[0], 0xFF);

    ASSERT_TRUE(LoadSprite(1, VectorWriter_SwfPayload(9, VectorWriter_Swf(OneSquare(9)))));
    // The second load resets the sprite table, so the sprite is fetched again instead of going
    // through the earlier reference.
    EXPECT_EQ(Sprite_Get(0)->width, 22);  // the timeline's max x and max y, truncated
    EXPECT_EQ(Sprite_Get(0)->height, 14);
    EXPECT_EQ(Sprite_Get(0)->collisionKind, 1u);  // a data-file sprite keeps its own
}

// Without a sprite record, the box comes from the timeline bounds and the origin from the
// arguments. The collision kind follows the data: 0 without masks, 1 as soon as there is one.
TEST_F(VectorLoadTest, KvsDataTakesTheTimelineBoxAndTheGivenOrigin)
{
    CSprite sprite;
    ASSERT_TRUE(LoadKvsBytes(sprite, VectorWriter_Bytes(VectorWriter_Swf(OneSquare(9))), 5, 6));
    EXPECT_EQ(sprite.collisionKind, 0u);
    EXPECT_EQ(sprite.width, 22);
    EXPECT_EQ(sprite.height, 14);
    EXPECT_EQ(sprite.xorigin, 5);
    EXPECT_EQ(sprite.yorigin, 6);
    EXPECT_EQ(sprite.bbox[BOX_LEFT], 2.0f);
    EXPECT_EQ(sprite.bbox[BOX_RIGHT], 22.0f);
    EXPECT_EQ(sprite.bbox[BOX_TOP], 4.0f);
    EXPECT_EQ(sprite.bbox[BOX_BOTTOM], 14.0f);
    EXPECT_EQ(sprite.boundingRadius, 18);  // trunc(sqrt(17^2 + 8^2)) = trunc(18.79)

    SwfWords masked = OneSquare(9);
    masked.masks = {{0xFF}};
    CSprite precise;
    ASSERT_TRUE(LoadKvsBytes(precise, VectorWriter_Bytes(VectorWriter_Swf(masked)), 0, 0));
    EXPECT_EQ(precise.collisionKind, 1u);
}

TEST_F(VectorLoadTest, SvgVersionsAndTheirBox)
{
    SvgWords svg;
    // Three frames share two shapes, so the frame count follows the map and not the shape list.
    svg.frameMap = {1, 0, 1};
    svg.shapes = {VectorWriter_Square(0, 0, 10, 5, 1), VectorWriter_Square(-4, 2, 8, 30, 2)};
    ASSERT_TRUE(LoadSprite(3, VectorWriter_SvgPayload(4, VectorWriter_Svg(svg, 4))));
    const CSprite& sprite = *Sprite_Get(0);
    EXPECT_EQ(sprite.frameCount, 3);
    EXPECT_EQ(sprite.svgShapeCount, 2);
    EXPECT_EQ(sprite.svgFrameMap[0], 1);
    // Frame 0 maps to shape 1, which spans -4 to 8 and 2 to 30, hence 12 x 28. Shape 0 alone would
    // give 10 x 5, and both together 14 x 30.
    EXPECT_EQ(sprite.width, 12);
    EXPECT_EQ(sprite.height, 28);
    // ceil of the farthest corner from (3, 4): (-4, 30) is sqrt(49 + 676) = 26.9.
    EXPECT_EQ(sprite.boundingRadius, 27);

    // The version 0 data sets no frame map, and the sprite ends up with one frame that shows shape
    // 0.
    SvgWords old;
    old.shapes = {VectorWriter_Square(0, 0, 10, 5, 1)};
    ASSERT_TRUE(LoadSprite(3, VectorWriter_SvgPayload(0, VectorWriter_Svg(old, 0))));
    EXPECT_EQ(Sprite_Get(0)->frameCount, 1);
    EXPECT_EQ(Sprite_Get(0)->svgFrameMap[0], 0);

    // With two shapes the valid entries are 0 and 1, so the 2 must make the load fail.
    svg.frameMap = {0, 2};
    ConsoleCapture errors(&ErrorConsole);
    EXPECT_FALSE(LoadSprite(3, VectorWriter_SvgPayload(4, VectorWriter_Svg(svg, 4))));
    EXPECT_TRUE(errors.Contains("SPRT: sprite 0: the frame map is damaged")) << errors.Text();
}

// Separates two kinds of bad number. A vertex index out of range makes the load fail, while a
// style number past its list is accepted and the part that uses it is left out of the count.
TEST_F(VectorLoadTest, IndicesAndStyleReferencesAreCheckedAtLoad)
{
    struct Case {
        const char* what;
        void (*damage)(VectorSubshapeWords&);
        bool loads;
        int32_t vertexCount;  // when it loads
    };
    // The square has vertices 0 to 3, so 4 is the first bad index. Indices are stored in 16 bits,
    // where 0x10000 would turn into a valid 0, so the check has to come before the narrowing.
    const Case cases[] = {
        {"triangle index past the vertices", [](VectorSubshapeWords& s) { s.fillTriangles[5] = 4; }, false, 0},
        {"edge index past the vertices", [](VectorSubshapeWords& s) { s.edges = {0, 4}; }, false, 0},
        {"fringe index past the vertices", [](VectorSubshapeWords& s) { s.fillFringe = {9, 0}; }, false, 0},
        {"index of 65536 or more", [](VectorSubshapeWords& s) { s.fillTriangles[0] = 0x10000; }, false, 0},
        {"fill style past the list", [](VectorSubshapeWords& s) { s.fill = 1; }, true, 0},
        {"line style past the list", [](VectorSubshapeWords& s) {
             // The single line triangle has no usable style, so its three vertices are not added
             // and the count stays at the fill's 6.
             s.line = 0;
             s.lineVertices = {0, 0, 1, 0, 1, 1};
             s.lineTriangles = {0, 1, 2};
         }, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwfWords swf = OneSquare(9);
        c.damage(swf.items[0].shape.groups[0].subshapes[0]);
        CSprite sprite;
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_EQ(LoadKvsBytes(sprite, VectorWriter_Bytes(VectorWriter_Swf(swf)), 0, 0), c.loads);
        if (c.loads) {
            // A style past its list means none: that part of the subshape does not count.
            EXPECT_EQ(ShapeItem(sprite, 0).vertexCount, c.vertexCount);
        } else {
            EXPECT_TRUE(errors.Contains("sprite_add: a vertex index is damaged")) << errors.Text();
        }
    }
}

// A per-vertex array is used only if its length fits the four vertices. Three colours are dropped
// as a whole, while eight offset numbers, two per vertex, are kept; neither makes the load fail.
TEST_F(VectorLoadTest, PerVertexArraysServeOnlyAtTheirVertexCount)
{
    SwfWords swf = OneSquare(9);
    VectorSubshapeWords& sub = swf.items[0].shape.groups[0].subshapes[0];
    sub.colours = {1, 2, 3};  // one short
    sub.fillOffsets = {0, 1, 0, 1, 0, 1, 0, 1};
    CSprite sprite;
    ASSERT_TRUE(LoadKvsBytes(sprite, VectorWriter_Bytes(VectorWriter_Swf(swf)), 0, 0));
    const VectorSubshape& loaded = ShapeItem(sprite, 0).groups[0].subshapes[0];
    EXPECT_TRUE(loaded.vertexColours.empty());
    EXPECT_EQ(loaded.fillFringeOffsets.size(), 8u);
}

TEST_F(VectorLoadTest, ObjectsNamingNoShapeAreNeverDrawn)
{
    SwfWords swf = OneSquare(9);
    SwfItemWords other;
    other.type = 5;
    other.id = 9;
    swf.items.push_back(other);
    // Objects name items by position: 0 is the square, 1 is an item that is not a shape, and 7 and
    // -1 are outside the list. 7 is also the square's id, so this would catch a lookup by id.
    // Unusable objects stay in the frame with kind 0.
    swf.frames[0].objects = {VectorWriter_Object(0, 1), VectorWriter_Object(1, 2), VectorWriter_Object(7, 3),
                             VectorWriter_Object(-1, 4)};
    CSprite sprite;
    ASSERT_TRUE(LoadKvsBytes(sprite, VectorWriter_Bytes(VectorWriter_Swf(swf)), 0, 0));
    const std::vector<SwfDisplayObject>& objects = Timeline(sprite).frames[0].objects;
    EXPECT_EQ(objects[0].kind, 1);
    EXPECT_EQ(objects[1].kind, 0);
    EXPECT_EQ(objects[2].kind, 0);
    EXPECT_EQ(objects[3].kind, 0);
}

TEST_F(VectorLoadTest, FillKindsAndNoCache)
{
    SwfWords swf = OneSquare(9);
    SwfItemWords bitmap;
    bitmap.type = 2;
    bitmap.id = 40;
    bitmap.entry = 3;  // past the sprite's entries (none)
    // Putting the bitmap in front moves the square to position 1, so the object and the shape
    // lookups below use 1. The group reference is taken after this insertion, which may move the
    // items in memory.
    swf.items.insert(swf.items.begin(), bitmap);
    swf.frames[0].objects = {VectorWriter_Object(1, 1)};
    VectorGroupWords& group = swf.items[1].shape.groups[0];
    VectorFillWords gradient;
    gradient.kind = 2;
    gradient.entry = 0;
    gradient.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    VectorFillWords fromBitmap;
    fromBitmap.kind = 3;
    // A bitmap fill names its item by id. The loader turns id 40 into the item's position, which
    // is 0.
    fromBitmap.bitmapId = 40;
    VectorFillWords unknown;
    unknown.kind = 9;
    group.fills = {group.fills[0], gradient, fromBitmap, unknown};
    struct Case {
        int32_t fill;
        bool colours;
        uint8_t noCache;
        int32_t vertexCount;
    };
    // Vertex colours make a gradient fill cacheable, and without them noCache is set. A bitmap
    // fill sets it even with colours. The unknown kind draws nothing, so its count is 0 and there
    // is nothing to mark.
    const Case cases[] = {{0, false, 0, 6}, {1, true, 0, 6}, {1, false, 1, 6}, {2, true, 1, 6}, {3, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        group.subshapes[0].fill = c.fill;
        group.subshapes[0].colours = c.colours ? std::vector<uint32_t>{1, 2, 3, 4} : std::vector<uint32_t>{};
        CSprite sprite;
        ASSERT_TRUE(LoadKvsBytes(sprite, VectorWriter_Bytes(VectorWriter_Swf(swf)), 0, 0));
        const VectorShape& shape = ShapeItem(sprite, 1);
        EXPECT_EQ(shape.noCache, c.noCache);
        EXPECT_EQ(shape.vertexCount, c.vertexCount);
        const VectorStyleGroup& loaded = shape.groups[0];
        // An unknown fill leaves a null in its own slot, so the numbers of the other fills don't
        // shift. Code that walks the list has to expect it.
        EXPECT_EQ(loaded.fillStyles[3], nullptr);
        EXPECT_EQ(loaded.fillStyles[1]->textureEntry, -1);  // no entries: none
        EXPECT_EQ(loaded.fillStyles[1]->stops.size(), 2u);
        EXPECT_EQ(loaded.fillStyles[2]->bitmapItem, 0);
        EXPECT_EQ(static_cast<const SwfItem*>(sprite.swfItems[0])->textureEntry, -1);
    }
}

// The same range rule applies to bitmap items and to gradient fills. With two entries, 0 and 1 are
// kept, and -1, 2 and the largest integer all become -1 without failing the load.
TEST_F(VectorLoadTest, TextureEntriesPastTheSpritesEntriesMeanNone)
{
    SwfWords swf = OneSquare(9);
    SwfItemWords bitmap;
    bitmap.type = 2;
    bitmap.id = 40;
    swf.items.push_back(bitmap);
    VectorFillWords gradient;
    gradient.kind = 2;
    swf.items[0].shape.groups[0].fills.push_back(gradient);
    for (int32_t entry : {-1, 0, 1, 2, 0x7FFFFFFF}) {
        SCOPED_TRACE(entry);
        swf.items[1].entry = entry;
        swf.items[0].shape.groups[0].fills[1].entry = entry;
        const std::vector<uint8_t> bytes = VectorWriter_Bytes(VectorWriter_Swf(swf));
        // Uses its own reader because LoadKvsBytes passes an entry count of 0, which would turn
        // all of these into -1.
        DataReader reader("SPRT", bytes.data(), bytes.size());
        CSprite sprite;
        ASSERT_TRUE(Sprite_LoadSWF(sprite, reader, 0, 0, 0, 2));  // two entries
        const int32_t kept = entry >= 0 && entry < 2 ? entry : -1;
        EXPECT_EQ(static_cast<const SwfItem*>(sprite.swfItems[1])->textureEntry, kept);
        EXPECT_EQ(ShapeItem(sprite, 0).groups[0].fillStyles[1]->textureEntry, kept);
    }
}

// Overwrites one word at a time with five values, and also cuts the file before every word. A
// changed word may load or fail, but a shortened file has to fail.
TEST_F(VectorLoadTest, EveryDamagedWordLoadsOrFails)
{
    // Turns on the optional parts too, fringe, offsets, colours, masks and a second frame, so that
    // their words are damaged as well.
    SwfWords swf = WithFringe(OneSquare(9));
    swf.items[0].shape.groups[0].subshapes[0].colours = {1, 2, 3, 4};
    swf.masks = {{0x85, 0x03}};
    swf.frames.push_back(swf.frames[0]);
    const std::vector<uint32_t> words = VectorWriter_Swf(swf);
    const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000010};
    ConsoleCapture errors(&ErrorConsole);
    int failed = 0, loaded = 0;
    for (size_t at = 0; at < words.size(); ++at) {
        for (uint32_t value : values) {
            std::vector<uint32_t> damaged = words;
            damaged[at] = value;
            CSprite sprite;
            (LoadKvsBytes(sprite, VectorWriter_Bytes(damaged), 0, 0) ? loaded : failed) += 1;
        }
        // Every shorter file ends inside some record.
        CSprite cut;
        // Keeps the first words up to the current one, from an empty file to one that lacks just
        // its last word.
        EXPECT_FALSE(LoadKvsBytes(cut, VectorWriter_Bytes(std::vector<uint32_t>(words.begin(), words.begin() + at)),
                                  0, 0))
            << at;
    }
    // Both outcomes must occur; otherwise the loop would pass with a loader that refuses, or
    // accepts, whatever it is given.
    EXPECT_GT(failed, 0);
    EXPECT_GT(loaded, 0);
}

// Checks the colour at single ratios first and then a whole radial picture built from the same two
// stops.
TEST_F(VectorLoadTest, GradientColours)
{
    VectorFillStyle twoStops;
    twoStops.stops = {{0, 0x000000FFu}, {255, 0x00FF0000u}};
    VectorFillStyle late;
    late.stops = {{40, 0x11223344u}, {80, 0x55667788u}};
    VectorFillStyle wide;
    // The lowest integer is written as a subtraction because 2147483648 does not fit an int before
    // the minus applies. The distance between these stops does not fit in 32 signed bits either.
    wide.stops = {{-2147483647 - 1, 0}, {2147483647, 0x00000100u}};
    VectorFillStyle same;
    // Two stops share ratio 100, so the span between them is 0 and can't be divided by. The first
    // of the two gives the colour.
    same.stops = {{0, 0x00000000u}, {100, 0x000000AAu}, {100, 0x000000BBu}};
    struct Case {
        // A pointer, so that a missing style can be a case too; it gives colour 0, as does a style
        // without stops.
        const VectorFillStyle* style;
        int32_t ratio;
        uint32_t colour;
    };
    const Case cases[] = {
        {&twoStops, 128, 0x007F007Fu},  // t = 128: each byte's two terms rounded down
        {&twoStops, -5, 0x000000FFu},   // clamped to 0
        {&twoStops, 300, 0x00FF0000u},  // clamped to 255
        {&late, 0, 0x11223344u},
        {&late, 39, 0x11223344u},
        {&late, 40, 0x11223344u},  // at the first stop: its own colour
        {&late, 200, 0x55667788u},
        {&same, 100, 0x000000AAu},
        {&wide, 255, 0x00000000u},  // stored ratios far outside 0..255 blend without overflow
        {nullptr, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(Sprite_GradientColour(c.style, c.ratio), c.colour);
    }
    VectorFillStyle empty;
    EXPECT_EQ(Sprite_GradientColour(&empty, 10), 0u);

    int32_t width = 0, height = 0;
    twoStops.gradientType = VECTOR_GRADIENT_RADIAL;
    const std::vector<uint32_t> radial = Sprite_GradientPixels(twoStops, &width, &height);
    ASSERT_EQ(radial.size(), 64u * 64u);
    // Pixels are stored row by row, 64 to a row, so this is column 31 of row 31, where the ratio
    // is 0 and the first stop shows.
    EXPECT_EQ(radial[31 * 64 + 31], 0x000000FFu);  // the centre
    EXPECT_EQ(radial[31 * 64 + 62], 0x00FF0000u);  // 31 pixels out: ratio 255
}

std::vector<uint8_t> Block(std::initializer_list<uint8_t> bytes)
{
    return std::vector<uint8_t>(bytes);
}

TEST_F(VectorLoadTest, BitmapFormatsDecodeTheirByteOrders)
{
    // Of each four bytes the last becomes the top byte of the pixel and the other three follow in
    // order, so 1, 2, 3, 4 reads as 0x04010203. The palette entries use the same order.
    const std::vector<uint8_t> direct = Block({1, 2, 3, 4, 5, 6, 7, 8});
    // Two columns, two rows, rows padded to 4; index 2 is past the two-entry palette.
    const std::vector<uint8_t> indexes = Block({0, 1, 0, 0, 1, 2, 0, 0});
    const std::vector<uint8_t> palette = Block({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
    struct Case {
        int32_t format;
        int32_t width, height;
        std::vector<uint8_t> first, third;
        std::vector<uint32_t> pixels;
    };
    // The 3 x 1 case needs 12 bytes and has 8, and the 2 x 3 case needs three padded rows and has
    // two. Such blocks give no pixels at all, not a partial picture. A palette index past the end
    // costs only its own pixel, which becomes 0.
    const Case cases[] = {
        {6, 2, 1, direct, {}, {0x04010203u, 0x08050607u}},
        {7, 1, 2, direct, {}, {0x04010203u, 0x08050607u}},
        {9, 2, 1, direct, {}, {0x04010203u, 0x08050607u}},
        {6, 3, 1, direct, {}, {}},  // the block is short of the size
        {5, 2, 2, indexes, palette, {0x40102030u, 0x80506070u, 0x80506070u, 0}},
        {8, 2, 2, indexes, palette, {0x40102030u, 0x80506070u, 0x80506070u, 0}},
        {5, 2, 3, indexes, palette, {}},  // a row short
        {10, 2, 1, direct, {}, {}},
        {3, 2, 1, direct, {}, {}},  // not a PNG
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SwfBitmapData data;
        data.blocks[0] = c.first.data();
        data.sizes[0] = static_cast<uint32_t>(c.first.size());
        // The palette goes in the third block, with a null pointer and size 0 for the formats that
        // have none.
        data.blocks[2] = c.third.empty() ? nullptr : c.third.data();
        data.sizes[2] = static_cast<uint32_t>(c.third.size());
        // The decoder takes pointers to the size, so it gets copies and the const case stays as
        // written.
        int32_t width = c.width, height = c.height;
        EXPECT_EQ(SwfBitmap_Decode(c.format, &width, &height, data), c.pixels);
    }
}

}  // namespace
