// room_get_info over a room loaded from a written data file: options, views' follow targets, layers with encoded tiles, stored instances, and the live room.
#include "LayerFixture.h"

#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/RoomInfoBuiltins.h"
#include "Files/Layer/Builtins/LayerFamily.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Run/RoomChange.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

// Follow targets of views 0 and 1: an instance id and an object index.
constexpr uint32_t kFollowedInstance = 100005;
// Stored in the same view field as the instance id above, yet expected back with a different upper
// half, so a reader can tell the two kinds of target apart.
constexpr uint32_t kFollowedObject = 3;

// Writes a small game file in memory, loads it and calls room_get_info on room 0. The m_room
// inherited from the layer fixture is a separate, running room; it matters only to the tests that
// pass the live option.
class RoomInfoTest : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // Keeps collection off a separate thread while the tests hold pointers into the returned
        // structs.
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
    }
    void TearDown() override
    {
        // Cleared first, so that no room counts as running while the loaded data is released
        // below.
        Run_SetCurrentRoomIndex(-1);
        Room_Free();
        Script_Free();
        Code_FreeList();
        // The bytes in m_image are still alive here, since members are destroyed only after
        // TearDown.
        GameFile_Unload();
        CodeChunks_ForgetPatchedImage();
        LayerTest::TearDown();
    }

    // One room: two views following an instance and an object, a tilemap of 3 x 2 cells encoded as one
    // run of six 7s, and two instance records (the second of an object without a definition).
    bool Load(const std::vector<DataFileLayer>& extraLayers = {})
    {
        DataFileWriter writer;
        writer.AddCodelessGame({0});
        DataFileRoom room;
        room.name = "rm";
        room.width = 320;
        // Views beyond the first two keep the writer's default values, but the info still lists
        // all ROOM_VIEW_COUNT of them.
        room.views.resize(ROOM_VIEW_COUNT);
        // The last value of a view record is the follow target.
        room.views[0] = {1, 0, 0, 320, 240, 0, 0, 640, 480, 32, 32, 4, 4, kFollowedInstance};
        room.views[1] = {0, 0, 0, 320, 240, 0, 0, 640, 480, 32, 32, 4, 4, kFollowedObject};
        DataFileLayer tilemap;
        tilemap.name = "tiles";
        tilemap.id = 8;
        tilemap.type = 4;
        tilemap.tileset = 2;
        tilemap.tilemapWidth = 3;
        tilemap.tilemapHeight = 2;
        // The high bit of the control byte marks a run, and the low seven bits hold its length
        // less one: 0x85 gives 5 + 1 = 6 copies. The four bytes after it are the cell word 7, low
        // byte first.
        tilemap.cells = {0x85, 7, 0, 0, 0};
        room.layers = {tilemap};
        room.layers.insert(room.layers.end(), extraLayers.begin(), extraLayers.end());
        // The object index is left at its default, which the first test resolves to the object it
        // adds at index 0.
        DataFileRoomInstance first;
        first.x = 12;
        first.id = 100001;
        DataFileRoomInstance missing;
        // No test defines an object 9, so this record shows how an unresolved object is reported.
        missing.objectIndex = 9;
        missing.id = 100002;
        room.instances = {first, missing};
        writer.AddRooms({room});
        m_image = writer.Finish();
        // The chunks are loaded only if the first pass over the same bytes succeeded.
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    // room_get_info(0, options...) with undefined for each missing option.
    static void Info(ScopedRValue& result, std::vector<RValue> options = {})
    {
        std::vector<RValue> args = {RValue_MakeReal(0)};
        args.insert(args.end(), options.begin(), options.end());
        // Calls the built-in directly. The options go by position, so a caller that wants a late
        // one must fill the places before it with undefined.
        F_RoomGetInfo(result.value, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    }

    // Holds the file's bytes beyond Load, for as long as the loaded game is in use.
    std::vector<uint8_t> m_image;
};

// Gives null both for a value that is no struct and for an absent key, so tests can check that a
// key was left out. The pointer leads into the holder and lasts no longer than it.
RValue* Member(const RValue& holder, const char* name)
{
    return holder.Kind() == KIND_OBJECT ? holder.obj->FindVarByName(name) : nullptr;
}

// Gives null past the end or for a value that is no array. The index must not be negative, as only
// the upper bound is checked.
RValue* Element(const RValue& array, int32_t i)
{
    return array.Kind() == KIND_ARRAY && i < array.arr->length ? &array.arr->elements[i] : nullptr;
}

TEST_F(RoomInfoTest, EverythingByDefaultWithEncodedTilesDecodedAndLeftEncoded)
{
    ASSERT_TRUE(Load());
    // Added after loading, because the names of objects are looked up when the info is asked for.
    AddObject(0, "o_thing");
    ScopedRValue info;
    Info(info);
    ASSERT_EQ(info.value.Kind(), KIND_OBJECT);
    EXPECT_EQ(Member(info.value, "width")->real, 320.0);
    EXPECT_EQ(Member(info.value, "persistent")->Kind(), KIND_BOOL);
    EXPECT_EQ(Member(info.value, "creationCode")->real, -1.0);
    RValue* views = Member(info.value, "views");
    ASSERT_NE(views, nullptr);
    ASSERT_EQ(views->arr->length, ROOM_VIEW_COUNT);
    const RValue* followsInstance = Member(*Element(*views, 0), "object");
    ASSERT_EQ(followsInstance->Kind(), KIND_INT64) << "an int64, not a reference";
    // The lower half is the id 100005 as stored in the file, and the upper half marks it as an
    // instance. The comparison is unsigned so that the shifted constants need no sign care.
    EXPECT_EQ(static_cast<uint64_t>(followsInstance->i64), (uint64_t{0x4000001} << 32) | kFollowedInstance);
    EXPECT_EQ(static_cast<uint64_t>(Member(*Element(*views, 1), "object")->i64), (uint64_t{0x1000000} << 32) | kFollowedObject);

    RValue* layers = Member(info.value, "layers");
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->arr->length, 1);
    const RValue& layer = *Element(*layers, 0);
    // A layer without an effect or scripts still has these keys, with -1 in them.
    EXPECT_EQ(Member(layer, "effect")->real, -1.0);
    EXPECT_EQ(Member(layer, "beginScript")->real, -1.0);
    RValue* elements = Member(layer, "elements");
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->arr->length, 1);
    const RValue& tilemap = *Element(*elements, 0);
    // Elements are numbered apart from layers: the file's layer type is 4, the element in it
    // reports 5.
    EXPECT_EQ(Member(tilemap, "type")->real, 5.0);
    // Starts at a value that is no asset type, so the check below fails if the call does not write
    // it.
    int32_t type = -1;
    EXPECT_EQ(Asset_FromRef(*Member(tilemap, "tileset_index"), &type), 2);
    EXPECT_EQ(type, ASSET_TYPE_TILESET);
    RValue* tiles = Member(tilemap, "tiles");
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->arr->length, 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Element(*tiles, i)->Kind(), KIND_INT64);
        EXPECT_EQ(Element(*tiles, i)->i64, 7);
    }
    // Looks at the stored room itself, since decoding for the info must not replace the cells held
    // by the element.
    const CLayer* stored = Layer_FindByID(Room_Get(0), 8);
    const auto* element = static_cast<const CLayerTilemapElement*>(stored->elements.first);
    EXPECT_TRUE(Tilemap_CellsEncoded(element)) << "the element keeps its encoded cells";

    RValue* instances = Member(info.value, "instances");
    ASSERT_NE(instances, nullptr);
    ASSERT_EQ(instances->arr->length, 2);
    EXPECT_EQ(Member(*Element(*instances, 0), "x")->real, 12.0);
    EXPECT_STREQ(RValue_StringText(Member(*Element(*instances, 0), "object_index")), "o_thing");
    // A record whose object is undefined is still listed, with a placeholder text for the object.
    EXPECT_STREQ(RValue_StringText(Member(*Element(*instances, 1), "object_index")), "<undefined>");
}

TEST_F(RoomInfoTest, OptionsLeaveOutTheirPartsAndBadRoomsAnswerAsTheySay)
{
    ASSERT_TRUE(Load());
    ScopedRValue bare;
    // The first three options switch off views, instances and layers, which leaves the room's own
    // values.
    Info(bare, {RValue_MakeBool(false), RValue_MakeBool(false), RValue_MakeBool(false)});
    EXPECT_EQ(bare.value.obj->VariableCount(), 10) << "only the root keys";
    ScopedRValue noElements;
    // Undefined counts as not given, so the first two parts stay in. The fourth option drops the
    // elements but keeps their layers.
    Info(noElements, {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeBool(true), RValue_MakeBool(false)});
    EXPECT_NE(Member(noElements.value, "views"), nullptr);
    EXPECT_NE(Member(noElements.value, "instances"), nullptr);
    const RValue* layer = Element(*Member(noElements.value, "layers"), 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Member(*layer, "elements"), nullptr);
    ScopedRValue noTiles;
    Info(noTiles, {RValue_MakeBool(true), RValue_MakeBool(true), RValue_MakeBool(true), RValue_MakeBool(true), RValue_MakeBool(false)});
    // With only the fifth option off, the tilemap element is still listed and lacks just its tiles
    // key.
    const RValue* tilemap = Element(*Member(*Element(*Member(noTiles.value, "layers"), 0), "elements"), 0);
    EXPECT_EQ(Member(*tilemap, "tiles"), nullptr);

    ScriptErrorCapture errors;
    // The file holds one room, at index 0, so index 3 is out of range.
    std::vector<RValue> args = {RValue_MakeReal(3)};
    ScopedRValue outside;
    F_RoomGetInfo(outside.value, nullptr, nullptr, 1, args.data());
    EXPECT_NE(errors.LastError().find("invalid reference to"), std::string::npos) << errors.LastError();
}

TEST_F(RoomInfoTest, TheLiveOptionReadsTheRunningRoom)
{
    ASSERT_TRUE(Load());
    Run_SetCurrentRoomIndex(0);
    // Differs from the 320 in the file, so the width shows which of the two rooms was read.
    m_room->width = 999;
    ScopedRValue stored;
    // Room 0 is the running one, yet without the sixth option its stored form is read.
    Info(stored);
    EXPECT_EQ(Member(stored.value, "width")->real, 320.0);
    ScopedRValue live;
    Info(live, {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined(),
                              RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeBool(true)});
    EXPECT_EQ(Member(live.value, "width")->real, 999.0);
}

uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// The keys of a struct in the order they were added.
std::vector<std::string> Keys(const RValue& holder)
{
    std::vector<std::string> keys;
    // Only these keys are looked up, and the result follows the order of this list, so a key
    // missing from the list goes unnoticed.
    for (const char* key : {"name", "id", "type", "visible", "sprite_index", "htiled", "image_index", "font_index",
                            "text", "line_spacing", "xo", "image_alpha", "tiles", "x"}) {
        if (Member(holder, key) != nullptr) {
            keys.push_back(key);
        }
    }
    return keys;
}

TEST_F(RoomInfoTest, ElementsOfEachKindEffectsAndAnOverlongRunStayInsideTheMap)
{
    DataFileLayer background = DataFile_Layer("bg", 5, 1, 100);
    // The 3 is the sprite index checked below; the scale and speed values go in as bits.
    background.background = {1, 0, 3, 1, 0, 0, 0x80112233, Bits(2.0f), Bits(0.5f), 1};
    DataFileLayer assets = DataFile_Layer("assets", 7, 3, 150);
    assets.assets[0] = {DataFileLayerAsset{"", {16, 32, 1, 0, 0, 8, 8, 0, 0, Bits(1.0f), Bits(1.0f), 0xFF00FF00}, "", -1}};
    DataFileLayerAsset text{"txt", std::vector<uint32_t>(19, 0), "hello", 9};
    // The third word of a text record is its font index, read back below as font 4.
    text.words[2] = 4;
    assets.assets[4] = {text};
    DataFileLayer effect = DataFile_Layer("fx", 9, 6, 300);
    effect.effectType = "_filter_test";
    effect.properties = {{0, "A", "0.5"}};
    // One control byte asks for 128 copies of a word in a 3 x 2 map.
    DataFileLayer overlong = DataFile_Layer("long", 10, 4, 400);
    overlong.tileset = 1;
    overlong.tilemapWidth = 3;
    overlong.tilemapHeight = 2;
    overlong.cells = {0xFF, 1, 0, 0, 0};
    ASSERT_TRUE(Load({background, assets, effect, overlong}));
    ScopedRValue info;
    Info(info);
    const RValue* layers = Member(info.value, "layers");
    ASSERT_NE(layers, nullptr);
    // Indexed by layer id, so the checks do not depend on the order of the layers. The ids used
    // here are 5, 7, 8, 9 and 10, all below 16; a larger one would need more room.
    std::vector<const RValue*> byId(16, nullptr);
    for (int32_t i = 0; i < layers->arr->length; ++i) {
        byId[static_cast<size_t>(Member(*Element(*layers, i), "id")->real)] = Element(*layers, i);
    }
    ASSERT_NE(byId[5], nullptr);
    const RValue& bg = *Element(*Member(*byId[5], "elements"), 0);
    EXPECT_EQ(Keys(bg), (std::vector<std::string>{"name", "id", "type", "visible", "sprite_index", "htiled", "image_index"}));
    int32_t type = -1;
    EXPECT_EQ(Asset_FromRef(*Member(bg, "sprite_index"), &type), 3);
    EXPECT_EQ(type, ASSET_TYPE_SPRITE);

    ASSERT_NE(byId[7], nullptr);
    const RValue* elements = Member(*byId[7], "elements");
    ASSERT_EQ(elements->arr->length, 2);
    // The text comes before the tile, although its list stands after the tile's in the record.
    const RValue& textElement = *Element(*elements, 0);
    EXPECT_EQ(Member(textElement, "type")->real, 9.0);
    EXPECT_STREQ(RValue_StringText(Member(textElement, "text")), "hello");
    EXPECT_EQ(Asset_FromRef(*Member(textElement, "font_index"), &type), 4);
    EXPECT_EQ(Member(textElement, "paragraph_spacing"), nullptr);
    const RValue& tile = *Element(*elements, 1);
    EXPECT_EQ(Member(tile, "type")->real, 7.0);
    EXPECT_EQ(Member(tile, "x")->real, 16.0);
    // The top byte of the stored colour 0xFF00FF00 is left out of the blend, which leaves
    // 0x00FF00.
    EXPECT_EQ(Member(tile, "image_blend")->real, static_cast<double>(0x00FF00));

    ASSERT_NE(byId[9], nullptr);
    const RValue* effectInfo = Member(*byId[9], "effectInfo");
    ASSERT_NE(effectInfo, nullptr);
    EXPECT_STREQ(RValue_StringText(Member(*effectInfo, "name")), "_filter_test");
    EXPECT_EQ(Member(*effectInfo, "singleLayerOnly")->Kind(), KIND_BOOL);
    const RValue& param = *Element(*Member(*effectInfo, "effectParams"), 0);
    EXPECT_STREQ(RValue_StringText(Member(param, "name")), "A");
    // The property was written as the text "0.5" and arrives as a number inside an array.
    EXPECT_EQ(Element(*Member(param, "values"), 0)->real, 0.5);

    ASSERT_NE(byId[10], nullptr);
    const RValue* tiles = Member(*Element(*Member(*byId[10], "elements"), 0), "tiles");
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->arr->length, 6) << "width x height, however long the run";
    // The last cell is filled by the run too, so the decoder stops at the sixth cell and not
    // before it.
    EXPECT_EQ(Element(*tiles, 5)->i64, 1);
}

TEST_F(RoomInfoTest, TheLiveRoomShowsLayersMadeAtRunTime)
{
    ASSERT_TRUE(Load());
    Run_SetCurrentRoomIndex(0);
    // Loading the file does not put its layers into m_room, so this is the only layer the live
    // room has.
    Layer_Create(m_room, 77, "made_now", LAYER_KIND_ROOM);
    ScopedRValue live;
    Info(live, {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined(),
                RValue_MakeUndefined(), RValue_MakeBool(true)});
    ASSERT_EQ(Member(live.value, "layers")->arr->length, 1);
    EXPECT_STREQ(RValue_StringText(Member(*Element(*Member(live.value, "layers"), 0), "name")), "made_now");
    ScopedRValue stored;
    Info(stored);
    // The stored room is unaffected by the new layer and still shows the tilemap from the file.
    EXPECT_STREQ(RValue_StringText(Member(*Element(*Member(stored.value, "layers"), 0), "name")), "tiles");
}

}  // namespace
