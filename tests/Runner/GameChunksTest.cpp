// Tests that a written game with every runner-core chunk loads through the main pass into the runner's tables.
#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Writes one small game holding code, scripts, objects, a timeline, rooms and tags, loads it and
// looks the results up through the runner's own tables. Game() builds the image, Load() empties
// the tables and runs the pre-scan and then the main pass over it, and the tests query by index.
// Entries marked absent in the file still take an index, so several checks depend on the order in
// which Game() lists them. The image has to stay alive while the tables are queried, because
// loaded names may point into it.
class GameChunksTest : public testing::Test {
protected:
    void SetUp() override
    {
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Reset();
    }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        Room_Free();
        Run_ResetForTests();
    }

    // The main pass runs only when the pre-scan accepted the image. Resetting first keeps one
    // version's objects from satisfying the checks of the next when a test loads several games.
    static bool Load(std::vector<uint8_t>& image)
    {
        Reset();
        return GameFile_PreLoad(image.data(), image.size()) && GameFile_LoadChunks(image.data(), image.size());
    }
};

// The index into events is the event type and the first number of an entry its subtype, so the
// entry {2, -1} at index 3 is the one found by HasEvent(3, 2).
DataFileObject Object(const char* name)
{
    DataFileObject object;
    object.name = name;
    object.usesPhysics = true;
    object.friction = 0.75f;
    object.points = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    object.events.resize(4);
    object.events[0] = {DataFileEvent{0, 0}};  // create runs code 0
    object.events[3] = {DataFileEvent{2, -1}};  // end step without code
    return object;
}

std::vector<uint8_t> Game(DataFileWriter& writer, uint8_t version)
{
    DataFileHeader header;
    header.version = version;
    // Reversed, so that the first room in play order differs from the first room stored.
    header.roomOrder = {1, 0};
    writer.AddHeader(header);
    writer.SetCode({Asm_DataFileCode("tdl_Object_o_Create_0", "push.d 1\nconv.d.v\nret.v")}, version >= 15);
    writer.AddCode();
    writer.AddVariables(0, 2, 0);
    writer.AddScripts({DataFileScript{"scr_one", 0, false, true}, DataFileScript{"", 0, false, false},
                       DataFileScript{"Ctor", 0, true, true}});
    writer.AddGlobalScripts({0});
    DataFileObject child = Object("o_child");
    // Index 0 is o_parent. The absent object between them takes index 1, so the child lands at 2.
    child.parent = 0;
    DataFileObject missing;
    missing.present = false;
    writer.AddObjects({Object("o_parent"), missing, child}, version);
    writer.AddTimeLines({DataFileTimeLine{true, "tl", {DataFileMoment{5, 0}, DataFileMoment{9, -1}}}});
    DataFileRoom room;
    room.name = "rm_first";
    room.caption = "First";
    room.width = 320;
    room.views = {std::array<uint32_t, 14>{1, 0, 0, 320, 240, 0, 0, 320, 240, 32, 32, 0, 0, 0}};
    room.instances = {DataFileRoomInstance{16, 32, 0, 100005, 0, 1, 1, 1, 0, 0xFFFFFFFF, 0, -1}};
    // Names the id of the room's single instance.
    room.creationOrder = {100005};
    DataFileRoom old = room;
    old.name = "rm_old";
    // Same contents as rm_first, but written as a record of version 1.
    old.version = 1;
    writer.AddRooms({room, old});
    writer.AddTags({"enemy"}, {DataFileTagAsset{(0u << 24) | 0, {"enemy"}}});
    return writer.Finish();
}

TEST_F(GameChunksTest, EveryRunnerCoreChunkLandsInItsTable)
{
    DataFileWriter writer;
    std::vector<uint8_t> image = Game(writer, 15);
    ASSERT_TRUE(Load(image));
    EXPECT_STREQ(Script_GetSlotName(0), "scr_one");
    EXPECT_STREQ(Script_GetSlotName(1), SCRIPT_MISSING_NAME);
    EXPECT_EQ(Script_GetGlobalScriptCount(), 1);
    ASSERT_NE(Object_Find(0), nullptr);
    EXPECT_EQ(Object_Find(1), nullptr);
    ASSERT_NE(Object_Find(2), nullptr);
    EXPECT_STREQ(Object_Find(2)->name, "o_child");
    EXPECT_TRUE(Object_Find(2)->IsDescendantOf(0));
    EXPECT_TRUE(Object_Find(0)->HasEvent(0, 0));
    EXPECT_TRUE(Object_Find(0)->HasEvent(3, 2));
    EXPECT_EQ(Object_Find(0)->pointCount, 2);
    EXPECT_EQ(Object_Find(0)->friction, 0.75f);
    EXPECT_STREQ(TimeLine_GetName(0), "tl");
    ASSERT_EQ(Room_Count(), 2);
    EXPECT_STREQ(Room_GetName(0), "rm_first");
    EXPECT_EQ(Room_Get(0)->width, 320);
    EXPECT_STREQ(Room_GetName(1), "rm_old");
    EXPECT_EQ(Room_First(), 1);  // the header's room order
}

TEST_F(GameChunksTest, ObjectRecordsFollowTheByteCodeVersion)
{
    struct VersionCase {
        uint8_t version;
        int32_t points;
        float friction;
    };
    // Below 6 no physics block; 6-8 without friction, awake and kinematic; 9 and above with them.
    const VersionCase cases[] = {{5, 0, 0.0f}, {7, 2, 0.2f}, {15, 2, 0.75f}};
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(int(c.version));
        DataFileWriter writer;
        std::vector<uint8_t> image = Game(writer, c.version);
        ASSERT_TRUE(Load(image));
        ASSERT_NE(Object_Find(0), nullptr);
        EXPECT_EQ(Object_Find(0)->pointCount, c.points);
        // Version 5 leaves friction unchecked, as its record holds no physics. Version 7 must give
        // 0.2 and not the written 0.75, because its record has no place for friction.
        if (c.points != 0) {
            EXPECT_EQ(Object_Find(0)->friction, c.friction);
        }
        EXPECT_TRUE(Object_Find(0)->HasEvent(0, 0));
    }
}

}  // namespace
