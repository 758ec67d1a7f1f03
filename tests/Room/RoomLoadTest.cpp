// Room loading: the ROOM chunk by record version, instance records and creation order, hostile records, and the room order.
#include "Files/Room/Room.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/RoomData.h"
#include "Files/Room/RoomServices.h"
#include "Files/Runner/DataWords.h"
#include "Files/Support/GameData.h"
#include "Files/Runner/GameFile.h"
#include "Harness/ScriptErrorCapture.h"
#include "Win32/RunnerHooks.h"
#include "RoomChunkFixture.h"
#include "RoomFixture.h"

namespace {

// The arguments fill the second and eighth words, x and port width, which the tests vary. The
// other words are fixed and mostly differ from each other, so a field read from the wrong place
// shows up.
TestViewEntry View(uint32_t x, uint32_t portWidth)
{
    return TestViewEntry{1, x, 2, 300, 200, 10, 20, portWidth, 240, 16, 8, 4, 5, 3};
}

class RoomLoadTest : public RoomTest {
protected:
    // Instance records can be read in place from m_image, so the rooms are dropped before the
    // image is withdrawn. The base comes last.
    void TearDown() override
    {
        Room_Init();
        GameData_SetImage(nullptr, 0);
        Code_FreeList();
        RoomTest::TearDown();
    }

    // Writes the rooms; damage edits the image before it is loaded.
    void Write(const std::vector<RoomChunkSpec>& rooms)
    {
        DataFileWriter writer;
        AddRoomChunk(writer, rooms);
        m_image = writer.Finish();
        m_writerLabels.clear();
        // Offsets are known only once Finish has laid out the image. The single offsets below
        // belong to room 0 only.
        for (size_t i = 0; i < rooms.size(); ++i) {
            m_writerLabels.push_back(writer.LabelOffset(RoomLabel(i)));
        }
        m_views = writer.LabelOffset(RoomListLabel(0, "views"));
        m_instances = writer.LabelOffset(RoomListLabel(0, "instances"));
        m_order = writer.LabelOffset(RoomListLabel(0, "order"));
        m_layers = writer.LabelOffset(RoomListLabel(0, "layers"));
        m_sequences = writer.LabelOffset(RoomListLabel(0, "sequences"));
        // Some tests leave out room 0 or give it no instances, so LabelOffset has to accept a
        // label that was never written.
        m_firstInstance = writer.LabelOffset(RoomListLabel(0, "instances:0"));
        m_payload = writer.LabelOffset(kRoomChunkLabel);
    }

    // Copies bytes because the offset need not be aligned. Four bytes must remain in the image
    // from there on.
    void Poke(uint32_t at, uint32_t value) { std::memcpy(m_image.data() + at, &value, sizeof value); }

    bool Load()
    {
        // The image is registered before the load, and GameData_Contains later tells records read
        // in place from copied ones. Offsets in the chunk count from the start of the image, so
        // Room_Load gets that address besides the payload.
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        return Room_Load(m_image.data() + m_payload, static_cast<uint32_t>(m_image.size() - m_payload),
                         m_image.data());
    }

    // Must stay unchanged while loaded rooms are in use, because they can point into it. Tests
    // that write several images call Room_Init in between.
    std::vector<uint8_t> m_image;
    // Offset of each room's record, by room index.
    std::vector<uint32_t> m_writerLabels;
    uint32_t m_payload = 0;
    uint32_t m_views = 0;
    uint32_t m_instances = 0;
    uint32_t m_order = 0;
    uint32_t m_layers = 0;
    uint32_t m_sequences = 0;
    uint32_t m_firstInstance = 0;
};

TEST_F(RoomLoadTest, RecordFieldsViewsAndEmptySlots)
{
    RoomChunkSpec hall;
    hall.name = "rm_hall";
    hall.caption = "The hall";
    hall.width = 1024;
    hall.height = 768;
    hall.speed = 60;
    hall.persistent = true;
    hall.flags = ROOM_FLAG_VIEWS_ENABLED | ROOM_FLAG_KEEP_DISPLAY;
    hall.views = {View(7, 320), View(9, 640)};
    RoomChunkSpec gone;
    gone.present = false;
    // The empty slot comes first, so the hall must load at index 1 and not move down to 0.
    Write({gone, hall});
    ASSERT_TRUE(Load());

    EXPECT_EQ(Room_Count(), 2);
    EXPECT_EQ(Room_CountExisting(), 1);
    EXPECT_FALSE(Room_Exists(0));
    EXPECT_STREQ(Room_GetName(0), "<undefined>");
    EXPECT_STREQ(Room_GetName(1), "rm_hall");
    EXPECT_EQ(Room_FindByName("rm_hall"), 1);
    // A name that is only the beginning of a room's name must not match.
    EXPECT_EQ(Room_FindByName("rm_hal"), -1);
    CRoom* room = Room_Get(1);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->caption, "The hall");
    EXPECT_EQ(room->width, 1024);
    EXPECT_EQ(room->height, 768);
    EXPECT_EQ(room->speed, 60);
    EXPECT_TRUE(room->persistent);
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_FALSE(room->clearViewportBackground);
    EXPECT_FALSE(room->clearDisplayBuffer) << "the keep-display bit is set";
    const RoomView& view = *room->views[1];
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.x, 9.0f);
    EXPECT_EQ(view.width, 300.0f);
    EXPECT_EQ(view.portX, 10);
    EXPECT_EQ(view.portWidth, 640);
    EXPECT_EQ(view.borderX, 16);
    EXPECT_EQ(view.speedY, 5);
    EXPECT_EQ(view.followedObject, 3);
    EXPECT_FALSE(room->views[2]->visible) << "views past the list keep the defaults";
    std::vector<int32_t> ids;
    Room_GetAssetIds(&ids);
    EXPECT_EQ(ids, std::vector<int32_t>{1});
}

TEST_F(RoomLoadTest, TheProgramsRoomServicesGiveEveryViewACameraAndTheRunningRoomCopies)
{
    // The program's wiring, not a test double.
    Win32_InstallHooks();
    // Starts from an empty camera manager, and the hooks are in place before Load, because the
    // cameras are made while the views load.
    Camera_ResetManager();
    RoomChunkSpec room;
    room.views = {View(7, 320), View(9, 640)};
    Write({room});
    ASSERT_TRUE(Load());
    CRoom* loaded = Room_Get(0);
    ASSERT_NE(loaded, nullptr);
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const CCamera* camera = g_CameraManager.GetCamera(loaded->views[k]->cameraId);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetViewX(), loaded->views[k]->x);
        EXPECT_EQ(camera->GetViewWidth(), 300.0f);
        EXPECT_EQ(camera->target, 3);
    }
    EXPECT_EQ(loaded->views[2]->cameraId, -1) << "a view past the list has no camera";

    CRoom running;
    running.CopyFrom(loaded, false, true);
    const CCamera* copy = g_CameraManager.GetCamera(running.views[1]->cameraId);
    ASSERT_NE(copy, nullptr);
    // The running room gets a camera of its own, marked as a room copy, with the same view
    // position. Moving it must not move the asset's camera.
    EXPECT_NE(copy->GetID(), loaded->views[1]->cameraId);
    EXPECT_TRUE(copy->roomCopy);
    EXPECT_EQ(copy->GetViewX(), 9.0f);
    Camera_ResetManager();
}

TEST_F(RoomLoadTest, RecordVersionsDecideCreationOrderAndSequences)
{
    struct Case {
        int16_t version;
        bool creationOrder;
        bool sequences;
    };
    const Case cases[] = {{1, false, false}, {2, false, false}, {3, false, true}, {4, true, true}};
    // Static, so that the hook can raise it without a capture. It is set back to zero for each
    // case.
    static int sequenceLoads = 0;
    RoomServiceHooks hooks;
    hooks.loadRoomSequences = [](CRoom*, const DataWords&) { ++sequenceLoads; };
    for (const Case& c : cases) {
        Room_SetServiceHooks(hooks);
        sequenceLoads = 0;
        RoomChunkSpec room;
        room.version = c.version;
        room.views = {View(1, 2)};
        room.instances = {TestInstanceRecord(4, 5, 0, 100001), TestInstanceRecord(6, 7, 1, 100002)};
        // Given for every version, so a count of 0 below version 4 means that the loader passed
        // over the list, not that it was missing.
        room.creationOrder = {100002, 100001};
        Write({room});
        ASSERT_TRUE(Load()) << c.version;
        CRoom* loaded = Room_Get(0);
        EXPECT_TRUE(loaded->views[0]->visible) << c.version;
        EXPECT_EQ(loaded->GetInstanceRecordCount(), 2) << c.version;
        EXPECT_EQ(loaded->creationOrderCount, c.creationOrder ? 2 : 0) << c.version;
        EXPECT_EQ(sequenceLoads, c.sequences ? 1 : 0) << c.version;
        // Drops the rooms before the next Write replaces the image they point into.
        Room_Init();
    }
}

TEST_F(RoomLoadTest, InstanceRecordsTakeCodePositionsAndAnEmptyListLeavesNoTable)
{
    RoomChunkSpec room;
    room.instances = {TestInstanceRecord(4, 5, 0, 100001), TestInstanceRecord(6, 7, 1, 100002)};
    RoomChunkSpec empty;
    Write({room, empty});
    // Positions are compared with this count, since the code list need not be empty here. Two
    // records with two indexes each must add 4; the rooms' own creation code of -1 adds none.
    const int32_t before = Code_GetCount();
    ASSERT_TRUE(Load());
    CRoom* loaded = Room_Get(0);
    ASSERT_EQ(loaded->GetInstanceRecordCount(), 2);
    RoomInstanceRecord* second = loaded->GetInstanceRecord(1);
    EXPECT_EQ(second->x, 6);
    EXPECT_EQ(second->id, 100002);
    // Every index, -1 included, takes a new position in the code list: creation code, then
    // pre-creation code, record by record.
    EXPECT_EQ(loaded->GetInstanceRecord(0)->creationCode, before);
    EXPECT_EQ(loaded->GetInstanceRecord(0)->preCreationCode, before + 1);
    EXPECT_EQ(second->creationCode, before + 2);
    EXPECT_EQ(Code_GetCount(), before + 4);
    EXPECT_TRUE(GameData_Contains(second)) << "records are read in place";

    CRoom* bare = Room_Get(1);
    EXPECT_EQ(bare->instanceRecords, nullptr);
    EXPECT_EQ(bare->GetInstanceRecordCount(), 0);
    // The writer gives each record a reference to its instance list, even an empty one, so a zero
    // here shows that the load cleared the field.
    EXPECT_EQ(RoomData_ReadU32(bare->roomData, ROOM_RECORD_INSTANCES), 0u);
}

TEST_F(RoomLoadTest, LegacyBackgroundsAndTilesAreReported)
{
    RoomChunkSpec backgrounds;
    backgrounds.backgrounds = 1;
    RoomChunkSpec tiles;
    tiles.tiles = 2;
    Write({backgrounds, tiles});
    ScriptErrorCapture errors;
    ASSERT_TRUE(Load());
    // The load succeeds and each room reports once, not once per entry: the second room has two
    // tiles but gives one message.
    ASSERT_EQ(errors.Errors().size(), 2u);
    EXPECT_EQ(errors.Errors()[0], "Background found");
    EXPECT_EQ(errors.Errors()[1], "Room tiles found\n");
}

TEST_F(RoomLoadTest, OnlyEightViewEntriesAreRead)
{
    RoomChunkSpec room;
    // The x of each view is its index, so view 7 must hold 7. Entries 8 and 9 are beyond the
    // room's eight views.
    for (uint32_t i = 0; i < 10; ++i) {
        room.views.push_back(View(i, 1));
    }
    Write({room});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Room_Get(0)->views[7]->x, 7.0f);
}

TEST_F(RoomLoadTest, HostileRecordsFailTheLoad)
{
    // Each damage is one poke into a good image: (what, where, value).
    struct Case {
        const char* what;
        // A function and not a value, because the offsets and the image size are known only after
        // Write has run for the case.
        std::function<std::pair<uint32_t, uint32_t>()> poke;
    };
    auto end = [this](uint32_t back) { return static_cast<uint32_t>(m_image.size()) - back; };
    // The offsets near the end leave too few bytes for what they point to, such as 20 for an
    // instance record. The counts are chosen for their size in bytes: 0x40000000 entries of 4
    // bytes come to 2^32, which is 0 in 32 bits, and 0x3FFFFFFF entries do the same once the 4
    // bytes of the count are added. A check that multiplies in 32 bits would let these through.
    const Case cases[] = {
        {"record past the end", [&] { return std::make_pair(m_payload + 4, end(8)); }},
        {"name past the end", [&] { return std::make_pair(m_writerLabels[0], 0xFFFFFF00u); }},
        {"view list count", [&] { return std::make_pair(m_views, 0x40000000u); }},
        {"view entry", [&] { return std::make_pair(m_views + 4, end(4)); }},
        {"instance list count", [&] { return std::make_pair(m_instances, 0x3FFFFFFFu); }},
        {"instance record", [&] { return std::make_pair(m_instances + 4, end(20)); }},
        {"creation order", [&] { return std::make_pair(m_order, 0x20000000u); }},
        {"layer list count", [&] { return std::make_pair(m_layers, 0x40000000u); }},
        {"layer entry", [&] { return std::make_pair(m_layers + 4, end(2)); }},
        {"sequence list count", [&] { return std::make_pair(m_sequences, 0x40000000u); }},
        {"sequence entry", [&] { return std::make_pair(m_sequences + 8, end(3)); }},
        {"room count", [&] { return std::make_pair(m_payload, 0x10000000u); }},
    };
    for (const Case& c : cases) {
        // Each list has at least one entry, so every poke finds its target, and a new image for
        // each case keeps the damages apart.
        RoomChunkSpec room;
        room.views = {View(1, 1)};
        room.instances = {TestInstanceRecord(0, 0, 0, 100001)};
        room.creationOrder = {100001};
        room.layers = 1;
        room.sequences = 2;
        Write({room});
        auto [at, value] = c.poke();
        Poke(at, value);
        EXPECT_FALSE(Load()) << c.what;
        // Clears whatever the failed load left in the table before the image is replaced.
        Room_Init();
    }
}

TEST_F(RoomLoadTest, UnalignedInstanceRecordsLoadThroughACopy)
{
    RoomChunkSpec room;
    room.misalignInstances = true;
    room.instances = {TestInstanceRecord(4, 5, 0, 100001), TestInstanceRecord(6, 7, 1, 100002)};
    Write({room});
    // Without this check the test could pass on aligned records and say nothing about the copy.
    ASSERT_NE(m_firstInstance % alignof(RoomInstanceRecord), 0u) << "the records lie unaligned";
    const int32_t before = Code_GetCount();
    ASSERT_TRUE(Load());
    CRoom* loaded = Room_Get(0);
    ASSERT_EQ(loaded->GetInstanceRecordCount(), 2);
    const RoomInstanceRecord* second = loaded->GetInstanceRecord(1);
    EXPECT_EQ(second->x, 6);
    EXPECT_EQ(second->y, 7);
    EXPECT_EQ(second->objectIndex, 1);
    EXPECT_EQ(second->id, 100002);
    EXPECT_EQ(second->xscale, 1.0f);
    // Record 0 takes the positions before and before + 1, so record 1 starts at before + 2, just
    // as with records read in place.
    EXPECT_EQ(second->creationCode, before + 2) << "code indexes still become code-list positions";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % alignof(RoomInstanceRecord), 0u);
    EXPECT_FALSE(GameData_Contains(second)) << "read through a copy";
}

TEST_F(RoomLoadTest, LayerAndSequenceListsGoOnAsCheckedLists)
{
    // Static for the hook, which has no capture, and cleared because it would outlast a repeated
    // run.
    static std::vector<uint32_t> sequenceEntries;
    sequenceEntries.clear();
    RoomServiceHooks hooks;
    hooks.loadRoomSequences = [](CRoom*, const DataWords& list) {
        for (uint32_t i = 0; i < list.count; ++i) {
            sequenceEntries.push_back(list[i]);
        }
    };
    Room_SetServiceHooks(hooks);
    RoomChunkSpec room;
    room.layers = 2;
    room.sequences = 3;
    Write({room});
    ASSERT_TRUE(Load());
    ASSERT_EQ(sequenceEntries.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // The writer puts the value i into sequence record i, so reading i back through the offset
        // proves that the entry leads to the right record.
        EXPECT_EQ(DataFile_ReadU32(m_image, sequenceEntries[i]), i) << "entry " << i << " is its record's offset";
    }
    Room_SetServiceHooks(RoomServiceHooks{});
}

TEST_F(RoomLoadTest, TheDataFileLoadsRoomsOrderIdsAndPhysicsThroughTheChunkTable)
{
    DataFileWriter writer;
    DataFileHeader header;
    header.version = 15;
    // The order differs from the table order, so a first room found by index instead of by order
    // would be the wrong one.
    header.roomOrder = {1, 0};
    header.lastInstanceId = 100500;
    header.gameSpeed = 50.0f;
    writer.AddHeader(header);
    RoomChunkSpec first;
    first.name = "rm_first";
    RoomChunkSpec second;
    second.name = "rm_second";
    second.physics = true;
    second.gravityX = -9.8f;
    second.gravityY = 20.7f;
    second.pixelsToMetres = 0.05f;
    AddRoomChunk(writer, {first, second});
    std::vector<uint8_t> image = writer.Finish();
    // Collects script errors during the load and the unload; the loop at the end turns each into a
    // failure.
    ScriptErrorCapture errors;
    // The main pass alone: the pre-scan would register the built-in families a second time.
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));

    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(Room_Previous(0), 1);
    EXPECT_STREQ(Room_GetName(Room_First()), "rm_second");
    EXPECT_EQ(Room_GetLastInstanceId(), 100500);
    EXPECT_TRUE(Room_SharesFirstRoomData(Room_Get(1)));
    EXPECT_FALSE(Room_SharesFirstRoomData(Room_Get(0)));
    CRoom* physical = Room_Get(1);
    ASSERT_NE(physical->physicsWorld, nullptr);
    // -9.8 becomes -9, where rounding down would give -10, and 20.7 becomes 20.
    EXPECT_EQ(physical->physicsGravityX, -9) << "truncated toward zero";
    EXPECT_EQ(physical->physicsGravityY, 20);
    // The world takes its update speed from the game speed in the header, 50, and not from the
    // room's own speed of 30.
    EXPECT_EQ(physical->physicsWorld->updateSpeed, 50);
    EXPECT_FLOAT_EQ(physical->physicsWorld->pixelsToMetres, 0.05f);
    EXPECT_EQ(Room_Get(0)->physicsWorld, nullptr);
    // The rooms are dropped before the game file is unloaded, and both happen while the local
    // image still exists.
    Room_Init();
    GameFile_Unload();
    for (const std::string& error : errors.Errors()) {
        ADD_FAILURE() << error;
    }
}

TEST_F(RoomLoadTest, RoomOrderQueries)
{
    const uint32_t order[] = {3, 1, 4, 1, 5};
    Room_LoadOrder(order, 5);
    struct Case {
        int32_t room;
        int32_t next;
        int32_t previous;
    };
    // Next searches from the second-to-last entry back, previous from the second entry on: the
    // first match wins, so a room listed twice answers from different places.
    const Case cases[] = {{3, 1, -1}, {1, 5, 3}, {4, 1, 1}, {5, -1, 1}, {9, -1, -1}};
    // For room 1, next meets the 1 at index 3 first and answers 5, while previous meets the 1 at
    // index 1 and answers 3. Room 5 stands only in the last place, which next does not search, so
    // it has none; the same holds for room 3 and previous. Room 9 is not listed.
    for (const Case& c : cases) {
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
    }
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 5);
    // With one entry there is nothing to search in either direction, so both answers are -1 even
    // for the listed room.
    const uint32_t single[] = {2};
    Room_LoadOrder(single, 1);
    EXPECT_EQ(Room_Next(2), -1);
    EXPECT_EQ(Room_Previous(2), -1);
    Room_LoadOrder(nullptr, 0);
    EXPECT_EQ(Room_First(), -1);
}

}  // namespace
