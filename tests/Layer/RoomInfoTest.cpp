// room_get_info over a room loaded from a written data file: options, views' follow targets, layers with encoded tiles, stored instances, and the live room.
#include "LayerFixture.h"

#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/RoomInfoBuiltins.h"
#include "Files/Layer/LayerFunctions.h"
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

#include <string>
#include <vector>

namespace {

// Follow targets of views 0 and 1: an instance id and an object index.
constexpr uint32_t kFollowedInstance = 100005;
constexpr uint32_t kFollowedObject = 3;

class RoomInfoTest : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
    }
    void TearDown() override
    {
        Run_SetCurrentRoomIndex(-1);
        Room_Free();
        Script_Free();
        Code_FreeList();
        GameFile_Unload();
        CodeChunks_ForgetPatchedImage();
        LayerTest::TearDown();
    }

    // One room: two views following an instance and an object, a tilemap of 3 x 2 cells encoded as one
    // run of six 7s, and two instance records (the second of an object without a definition).
    bool Load()
    {
        DataFileWriter writer;
        DataFileHeader header;
        header.version = 15;
        header.roomOrder = {0};
        writer.AddHeader(header);
        writer.SetCode({}, true);
        writer.AddCode();
        writer.AddVariables(0, 0, 0);
        DataFileRoom room;
        room.name = "rm";
        room.width = 320;
        room.views.resize(ROOM_VIEW_COUNT);
        room.views[0] = {1, 0, 0, 320, 240, 0, 0, 640, 480, 32, 32, 4, 4, kFollowedInstance};
        room.views[1] = {0, 0, 0, 320, 240, 0, 0, 640, 480, 32, 32, 4, 4, kFollowedObject};
        DataFileLayer tilemap;
        tilemap.name = "tiles";
        tilemap.id = 8;
        tilemap.type = 4;
        tilemap.tileset = 2;
        tilemap.tilemapWidth = 3;
        tilemap.tilemapHeight = 2;
        tilemap.cells = {0x85, 7, 0, 0, 0};
        room.layers = {tilemap};
        DataFileRoomInstance first;
        first.x = 12;
        first.id = 100001;
        DataFileRoomInstance missing;
        missing.objectIndex = 9;
        missing.id = 100002;
        room.instances = {first, missing};
        writer.AddRooms({room});
        m_image = writer.Finish();
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    // room_get_info(0, options...) with undefined for each missing option.
    static void Info(ScopedRValue& result, std::vector<RValue> options = {})
    {
        std::vector<RValue> args = {RValue_MakeReal(0)};
        args.insert(args.end(), options.begin(), options.end());
        F_RoomGetInfo(result.value, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    }

    std::vector<uint8_t> m_image;
};

RValue* Member(const RValue& holder, const char* name)
{
    return holder.Kind() == KIND_OBJECT ? holder.obj->FindVarByName(name) : nullptr;
}

RValue* Element(const RValue& array, int32_t i)
{
    return array.Kind() == KIND_ARRAY && i < array.arr->length ? &array.arr->elements[i] : nullptr;
}

TEST_F(RoomInfoTest, EverythingByDefaultWithEncodedTilesDecodedAndLeftEncoded)
{
    ASSERT_TRUE(Load());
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
    EXPECT_EQ(static_cast<uint64_t>(followsInstance->i64), (uint64_t{0x4000001} << 32) | kFollowedInstance);
    EXPECT_EQ(static_cast<uint64_t>(Member(*Element(*views, 1), "object")->i64), (uint64_t{0x1000000} << 32) | kFollowedObject);

    RValue* layers = Member(info.value, "layers");
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->arr->length, 1);
    const RValue& layer = *Element(*layers, 0);
    EXPECT_EQ(Member(layer, "effect")->real, -1.0);
    EXPECT_EQ(Member(layer, "beginScript")->real, -1.0);
    RValue* elements = Member(layer, "elements");
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->arr->length, 1);
    const RValue& tilemap = *Element(*elements, 0);
    EXPECT_EQ(Member(tilemap, "type")->real, 5.0);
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
    const CLayer* stored = Layer_FindByID(Room_Get(0), 8);
    const auto* element = static_cast<const CLayerTilemapElement*>(stored->elements.first);
    EXPECT_TRUE(Tilemap_CellsEncoded(element)) << "the element keeps its encoded cells";

    RValue* instances = Member(info.value, "instances");
    ASSERT_NE(instances, nullptr);
    ASSERT_EQ(instances->arr->length, 2);
    EXPECT_EQ(Member(*Element(*instances, 0), "x")->real, 12.0);
    EXPECT_STREQ(RValue_StringText(Member(*Element(*instances, 0), "object_index")), "o_thing");
    EXPECT_STREQ(RValue_StringText(Member(*Element(*instances, 1), "object_index")), "<undefined>");
}

TEST_F(RoomInfoTest, OptionsLeaveOutTheirPartsAndBadRoomsAnswerAsTheySay)
{
    ASSERT_TRUE(Load());
    ScopedRValue bare;
    Info(bare, {RValue_MakeBool(false), RValue_MakeBool(false), RValue_MakeBool(false)});
    EXPECT_EQ(bare.value.obj->VariableCount(), 10) << "only the root keys";
    ScopedRValue noElements;
    Info(noElements, {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeBool(true), RValue_MakeBool(false)});
    EXPECT_NE(Member(noElements.value, "views"), nullptr);
    EXPECT_NE(Member(noElements.value, "instances"), nullptr);
    const RValue* layer = Element(*Member(noElements.value, "layers"), 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Member(*layer, "elements"), nullptr);
    ScopedRValue noTiles;
    Info(noTiles, {RValue_MakeBool(true), RValue_MakeBool(true), RValue_MakeBool(true), RValue_MakeBool(true), RValue_MakeBool(false)});
    const RValue* tilemap = Element(*Member(*Element(*Member(noTiles.value, "layers"), 0), "elements"), 0);
    EXPECT_EQ(Member(*tilemap, "tiles"), nullptr);

    ScriptErrorCapture errors;
    std::vector<RValue> args = {RValue_MakeReal(3)};
    ScopedRValue outside;
    F_RoomGetInfo(outside.value, nullptr, nullptr, 1, args.data());
    EXPECT_NE(errors.LastError().find("invalid reference to"), std::string::npos) << errors.LastError();
}

TEST_F(RoomInfoTest, TheLiveOptionReadsTheRunningRoom)
{
    ASSERT_TRUE(Load());
    Run_SetCurrentRoomIndex(0);
    m_room->width = 999;
    ScopedRValue stored;
    Info(stored);
    EXPECT_EQ(Member(stored.value, "width")->real, 320.0);
    ScopedRValue live;
    Info(live, {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined(),
                              RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeBool(true)});
    EXPECT_EQ(Member(live.value, "width")->real, 999.0);
}

}  // namespace
