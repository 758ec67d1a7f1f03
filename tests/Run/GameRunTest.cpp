// A small game run frame by frame through the main loop on the test clock: its first room, a room change raised by an alarm, a persistent instance carried along, the game's end, and a room's sequence playing and broadcasting a message key it passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Sequence/Play/SequenceEvents.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunRooms.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Harness/DispatchTestSupport.h"
#include "RunTestClock.h"
#include "Win32/RunSubsystemHooks.h"

namespace {

constexpr int32_t kManager = 0;  // persistent: sets an alarm that changes the room
constexpr int32_t kExit = 1;     // ends the game after a few steps
constexpr int32_t kInternalObject = 2;
constexpr int32_t kAlarmFrames = 3;
constexpr int32_t kExitSteps = 5;
// Frames the game may take before the test gives up on it.
constexpr int kFrameLimit = 100;

int g_exitSteps = 0;
std::vector<std::pair<int, int32_t>> g_roomByFrame;
// The head of the current room's first sequence element as each step event saw it.
std::vector<float> g_heads;

class GameRunTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        RunTest_ResetAll();
        RunTest_EmptyRooms();
        g_exitSteps = 0;
        g_roomByFrame.clear();
    }
    void TearDown() override
    {
        RunTest_DropGame(m_room);
        RunTest_Finish();
        DispatchTest::TearDown();
    }

    // The program's own rows and entries for sequences: the room's elements are built at its start and
    // its sequences updated in the update pass, before the step events.
    static void UseSequenceHooks()
    {
        Run_InstallSubsystemHooks();
        Run_SetHooks(RunHooks{});
        static TestStages stages(TestStages::Subsystems::Left);
        stages.Keep(SequenceManager_UpdateCurrentRoom).Keep(Layer_PrepareCurrentRoom).Install();
        if (!Layer_PoolsReady()) {
            Layer_InitPools();
        }
    }
    // One room holding the exit instance and an element playing the sequence, played at 60 frames per
    // second until the game ends; the sequence table is emptied after.
    static void PlaySequenceRoom(const CSequence* sequence)
    {
        Object_LinkAll();
        const uint32_t order[] = {0};
        Room_LoadOrder(order, 1);
        CRoom* stored = Room_Get(Room_Add());
        stored->AddInstanceRecord(64, 64, kExit);
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequenceIndex = sequence->index;
        Layer_AddElement(stored, Layer_Create(stored, 0, "sequences", LAYER_KIND_ROOM), element, false);
        Game_Prepare(GamePrepareSettings{60.0, 0xFFFFFF, false});
        Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
        Run_EnterMainLoop();
        for (int frames = 0; Run_IsRunning() && frames < kFrameLimit; ++frames) {
            Run_MainLoopIteration();
        }
        Run_EndGame();
        SequenceTable_Clear();
    }

    int Count(int32_t type, int32_t subtype, int32_t objectIndex) const
    {
        int n = 0;
        for (const EventNote& note : g_eventNotes) {
            n += note.event.type == type && note.event.subtype == subtype && note.self->objectIndex == objectIndex;
        }
        return n;
    }
};

TEST_F(GameRunTest, AGameRunsFromItsFirstRoomThroughARoomChangeToItsEnd)
{
    CObject* manager = AddObject(kManager, "obj_manager", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_PERSISTENT);
    CObject* exit = AddObject(kExit, "obj_exit");
    AddHandler(manager, EVENT_CREATE, 0,
               AddAction([](CInstance* self, CInstance*) { self->SetAlarm(0, kAlarmFrames); }));
    AddHandler(manager, EVENT_ALARM, 0, AddAction([](CInstance*, CInstance*) { Run_SetPendingRoom(1); }));
    AddHandler(manager, EVENT_OTHER, EVENT_OTHER_ROOM_START);
    AddHandler(manager, EVENT_OTHER, EVENT_OTHER_GAME_START);
    AddHandler(manager, EVENT_OTHER, EVENT_OTHER_GAME_END);
    AddHandler(exit, EVENT_CREATE, 0);
    AddHandler(exit, EVENT_STEP, EVENT_STEP_NORMAL, AddAction([](CInstance*, CInstance*) {
                   if (++g_exitSteps == kExitSteps) {
                       Run_SetPendingRoom(ROOM_PENDING_END_GAME);
                   }
               }));
    AddHandler(exit, EVENT_OTHER, EVENT_OTHER_GAME_END);
    Object_LinkAll();
    Object_AddInternal(kInternalObject);
    const uint32_t order[] = {0, 1};
    Room_LoadOrder(order, 2);
    Room_Get(Room_Add())->AddInstanceRecord(32, 32, kManager);
    Room_Get(Room_Add())->AddInstanceRecord(64, 64, kExit);
    Game_Prepare(GamePrepareSettings{60.0, 0xFFFFFF, false});
    // Paced by sleeping (no display to pace by vertical syncs).
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;

    Run_EnterMainLoop();
    int frames = 0;
    while (Run_IsRunning() && frames < kFrameLimit) {
        Run_MainLoopIteration();
        g_roomByFrame.emplace_back(++frames, Run_GetCurrentRoomIndex());
    }
    Run_EndGame();

    ASSERT_LT(frames, kFrameLimit);
    // The alarm set in the create event counts down in frames 1 to 3; the room changes after frame 3.
    EXPECT_EQ(g_roomByFrame.at(1).second, 0);
    EXPECT_EQ(g_roomByFrame.at(2).second, 1);
    // The exit instance steps five times in the second room; the game then ends after that frame.
    EXPECT_EQ(frames, kAlarmFrames + kExitSteps);
    EXPECT_EQ(Count(EVENT_CREATE, 0, kManager), 1);
    EXPECT_EQ(Count(EVENT_OTHER, EVENT_OTHER_GAME_START, kManager), 1);
    EXPECT_EQ(Count(EVENT_OTHER, EVENT_OTHER_ROOM_START, kManager), 2);
    EXPECT_EQ(Count(EVENT_CREATE, 0, kExit), 1);
    EXPECT_EQ(Count(EVENT_OTHER, EVENT_OTHER_GAME_END, kManager), 1);
    EXPECT_EQ(Count(EVENT_OTHER, EVENT_OTHER_GAME_END, kExit), 1);
    EXPECT_EQ(Run_GetClock().frameCount, static_cast<uint64_t>(frames - 1));
    // Paced at the header's speed on the test clock.
    EXPECT_NEAR(static_cast<double>(TestClock::now), frames * 1000000.0 / 60.0, 1000000.0 / 60.0);
}

TEST_F(GameRunTest, ARoomsSequenceElementPlaysThroughTheUpdatePassOfEachFrame)
{
    UseSequenceHooks();
    g_heads.clear();
    CSequence* sequence = SequenceTable_Create();
    sequence->length = 100.0f;  // 30 frames per second by default

    CObject* exit = AddObject(kExit, "obj_exit");
    AddHandler(exit, EVENT_STEP, EVENT_STEP_NORMAL, AddAction([](CInstance*, CInstance*) {
                   CRoom* room = Run_CurrentRoom;
                   CLayerElement* element = room->sequenceElementCount > 0
                                                ? Layer_FindElement(room, static_cast<int32_t>(room->sequenceElements[0]), nullptr)
                                                : nullptr;
                   const CSequenceInstance* instance =
                       element != nullptr ? SequenceInstance_Get(static_cast<CLayerSequenceElement*>(element)->instanceId) : nullptr;
                   g_heads.push_back(instance != nullptr ? instance->headPosition : -1.0f);
                   if (++g_exitSteps == kExitSteps) {
                       Run_SetPendingRoom(ROOM_PENDING_END_GAME);
                   }
               }));
    PlaySequenceRoom(sequence);

    // Half a frame of the sequence per game frame at 60 frames per second.
    EXPECT_EQ(g_heads, (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f, 2.5f}));
}

TEST_F(GameRunTest, AMessageKeyPassedByARoomsSequenceReachesAnObjectsBroadcastEventBeforeTheStepEvents)
{
    const SequenceInstanceHooks savedSequenceHooks = SequenceInstance_GetHooks();
    UseSequenceHooks();
    // Heads 0.5, 1.0, 1.5 ...: the key at frame 1 is passed by the third frame's update.
    CSequence* sequence = SequenceTable_Create();
    sequence->length = 100.0f;
    auto* key = new CMessageEventKey();
    const char* texts[] = {"go"};
    ASSERT_TRUE(key->SetEvents(texts, 1));
    auto* channels = new CKeyFrameStore<CMessageEventKey>::ChannelMap(kKeyframeChannelMapCapacity);
    channels->Insert(0, key);
    ASSERT_TRUE(sequence->messageEventKeyframes->AddKeyframe(1.0f, 0.0f, false, false, channels));

    static std::vector<std::string> heard;
    heard.clear();
    CObject* exit = AddObject(kExit, "obj_exit");
    AddHandler(exit, EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE, AddAction([](CInstance*, CInstance*) {
                   const CDS_Map* map = DS_GetMap(*Run_EventDataSlot());
                   const RValue* message = map != nullptr ? map->FindText("message") : nullptr;
                   const RValue* type = map != nullptr ? map->FindText("event_type") : nullptr;
                   heard.push_back(std::to_string(g_exitSteps) + " " + (type != nullptr ? RValue_StringText(type) : "") +
                                   ": " + (message != nullptr ? RValue_StringText(message) : ""));
               }));
    AddHandler(exit, EVENT_STEP, EVENT_STEP_NORMAL, AddAction([](CInstance*, CInstance*) {
                   if (++g_exitSteps == kExitSteps) {
                       Run_SetPendingRoom(ROOM_PENDING_END_GAME);
                   }
               }));
    PlaySequenceRoom(sequence);
    SequenceInstance_SetHooks(savedSequenceHooks);
    SequenceInstance_SetEventRunner(nullptr);

    // Heard once, in the third frame after two step events, and the map is gone.
    EXPECT_EQ(heard, std::vector<std::string>{"2 sequence event: go"});
    EXPECT_EQ(*Run_EventDataSlot(), -1);
}

}  // namespace
