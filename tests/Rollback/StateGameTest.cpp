// A game written as a data file, with managed objects whose byte code makes and changes instances frame by frame: its state saved, the game run on, the state loaded back and the frames run again.
#include <gtest/gtest.h>

#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Object/CEvent.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "RunTestClock.h"
#include "multiplayer/RollbackGameState.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t kMoverObject = 0;  // managed
constexpr int32_t kKeeperObject = 1;
constexpr size_t kEventCreate = 0;
constexpr size_t kEventStep = 3;
// Each mover makes one more mover on this step of its own.
constexpr int32_t kSpawnStep = 3;
constexpr int kFramesBeforeSave = 2;
constexpr int kFramesAfterSave = 2;
// Two movers and a keeper between them.
constexpr int32_t kPlacedInstances = 3;
// Movers after the frames that follow the save: the two first ones, and one made by each on its
// third step.
constexpr uint32_t kMoversLater = 4;

// The mover: a counter and a bag struct whose member follows the counter; on its third step it makes
// a new mover.
const char* const kMoverCreate = R"(
    push.i.i 0
    pop.v.i self @mover_count
    call.i @@NewObject@@ 0
    pop.v.v self @mover_bag
    exit.i
)";
const std::string kMoverStep = std::string(R"(
    push.v self @mover_count
    push.i.i 1
    add.i.v
    pop.v.v self @mover_count
    push.v self @mover_count
    push.v self @mover_bag
    pop.v.v target @mover_seen
    push.v self @mover_count
    push.i.i )") + std::to_string(kSpawnStep) + R"(
    set.i.v eq
    bf done
    push.i.i 0
    conv.i.v
    push.i.i 0
    conv.i.v
    push.i.i 20
    conv.i.v
    push.i.i 10
    conv.i.v
    call.i @instance_create_depth 4
    popz.v
done:
    exit.i
)";
// The keeper is not managed: what it counts is no part of a state.
const char* const kKeeperStep = R"(
    push.v self @keeper_count
    push.i.i 1
    add.i.v
    pop.v.v self @keeper_count
    exit.i
)";
const char* const kKeeperCreate = R"(
    push.i.i 0
    pop.v.i self @keeper_count
    exit.i
)";

struct SavedInstances {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> idList;
    uint32_t count;
};

class StateGameTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        RunTest_ResetAll();
        Unload();
        Run_SetCurrentRoom(nullptr);
        Run_SetCurrentRoomIndex(-1);
    }
    void TearDown() override
    {
        Run_ResetGameState();
        Unload();
        Run_SetCurrentRoom(m_room);
        RunTest_Finish();
        DispatchTest::TearDown();
    }

    static void Unload()
    {
        Run_ResetForTests();
        Room_SetServiceHooks(RoomServiceHooks{});
    }

    static std::vector<uint8_t> Build()
    {
        DataFileWriter writer;
        DataFileHeader header;
        header.roomOrder = {0};
        header.gameSpeed = 60.0f;
        // Instances made at run time take the ids after the room's.
        header.lastInstanceId = INSTANCE_ID_BASE + kPlacedInstances;
        writer.AddHeader(header);
        writer.SetCode({Asm_DataFileCode("tdl_Object_obj_mover_Create_0", kMoverCreate),
                        Asm_DataFileCode("tdl_Object_obj_mover_Step_0", kMoverStep),
                        Asm_DataFileCode("tdl_Object_obj_keeper_Create_0", kKeeperCreate),
                        Asm_DataFileCode("tdl_Object_obj_keeper_Step_0", kKeeperStep)},
                       true);
        DataFileObject mover;
        mover.name = "obj_mover";
        mover.managed = true;
        mover.events.resize(kEventStep + 1);
        mover.events[kEventCreate] = {DataFileEvent{0, 0}};
        mover.events[kEventStep] = {DataFileEvent{0, 1}};
        DataFileObject keeper;
        keeper.name = "obj_keeper";
        keeper.events.resize(kEventStep + 1);
        keeper.events[kEventCreate] = {DataFileEvent{0, 2}};
        keeper.events[kEventStep] = {DataFileEvent{0, 3}};
        writer.AddObjects({mover, keeper}, header.version);
        DataFileRoom room;
        room.name = "rm_arena";
        for (int32_t i = 0; i < kPlacedInstances; ++i) {
            DataFileRoomInstance instance;
            instance.id = INSTANCE_ID_BASE + 1 + i;
            instance.x = 32 * i;
            instance.objectIndex = i == 1 ? kKeeperObject : kMoverObject;
            room.instances.push_back(instance);
            room.creationOrder.push_back(instance.id);
        }
        writer.AddRooms({room});
        writer.AddCode();
        writer.AddVariables(0, 0, 0);
        writer.AddFunctions();
        return writer.Finish();
    }

    static SavedInstances Save()
    {
        IBuffer buffer(128, buffer_grow, 1);
        uint8_t* idList = nullptr;
        uint32_t idListSize = 0;
        uint32_t count = 0;
        EXPECT_TRUE(Rollback_SaveInstances(&buffer, &idList, &idListSize, &count));
        SavedInstances saved{std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize),
                             std::vector<uint8_t>(idList, idList + idListSize), count};
        MEMORY_FREE(idList);
        return saved;
    }

    static bool Load(SavedInstances saved)
    {
        IBuffer buffer(saved.bytes.data(), static_cast<int>(saved.bytes.size()), buffer_fixed, 1, false);
        return Rollback_LoadInstances(&buffer, saved.idList.data(), static_cast<uint32_t>(saved.idList.size()));
    }

    static void RunFrames(int frames)
    {
        for (int i = 0; i < frames && Run_IsRunning(); ++i) {
            Run_MainLoopIteration();
        }
    }
};

std::vector<std::string> UnexpectedErrors(const ScriptErrorCapture& errors)
{
    // The header registers the built-in families, which the test program registered already.
    std::vector<std::string> unexpected;
    for (const std::string& error : errors.Errors()) {
        if (error.rfind("Function_Add being called twice", 0) != 0) {
            unexpected.push_back(error);
        }
    }
    return unexpected;
}

TEST_F(StateGameTest, AManagedRoomLoadsBackToTheSameBytesAndRunsTheSameFramesAgain)
{
    // The one built-in of the instance family the movers call.
    if (Function_FindBuiltin("instance_create_depth") < 0) {
        Function_Add("instance_create_depth", &F_InstanceCreateDepth, 4);
    }
    const std::vector<uint8_t> image = Build();
    ScriptErrorCapture errors;
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    Run_EnterMainLoop();
    RunFrames(kFramesBeforeSave);
    const SavedInstances saved = Save();
    EXPECT_EQ(saved.count, 2u);
    const int32_t count = Code_Variable_FindOrAdd(nullptr, "mover_count");
    CInstance* first = Instance_Find(INSTANCE_ID_BASE + 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RValue_ToReal(first->FindVar(count)), kFramesBeforeSave);

    RunFrames(kFramesAfterSave);
    const SavedInstances later = Save();
    EXPECT_EQ(later.count, kMoversLater);
    EXPECT_EQ(RValue_ToReal(first->FindVar(count)), kFramesBeforeSave + kFramesAfterSave);

    // Back to the saved frame: the movers made since are destroyed, the counters and bags restored.
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Save().bytes, saved.bytes);
    EXPECT_EQ(RValue_ToReal(first->FindVar(count)), kFramesBeforeSave);
    // The same frames again give the same state (the new movers have new ids, which a state leaves out).
    RunFrames(kFramesAfterSave);
    const SavedInstances again = Save();
    EXPECT_EQ(again.count, kMoversLater);
    EXPECT_EQ(again.bytes, later.bytes);
    EXPECT_NE(again.idList, later.idList);
    Run_EndGame();
    EXPECT_EQ(UnexpectedErrors(errors), std::vector<std::string>{});
}

}  // namespace
