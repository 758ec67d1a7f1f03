// Game start, room start and end, room changes, carried instances, restart and the end of the game, over real rooms and byte-code handlers.
#include "Files/Run/RunGame.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunRooms.h"
#include "Harness/DispatchTestSupport.h"
#include "RunTestClock.h"

namespace {

constexpr int32_t kObjectPlain = 0;
constexpr int32_t kObjectPersistent = 1;
constexpr int32_t kInternalObject = 2;

// Used before and after each test. It empties the room table and order, and sets the last instance
// id to a fixed value, so ids do not depend on the tests that ran before.
void ResetRooms()
{
    Room_Init();
    Room_LoadOrder(nullptr, 0);
    Room_SetFirstRoomVisited(false);
    Room_ResetDestroyedCount();
    Room_SetLastInstanceId(INSTANCE_ID_BASE + 5000);
    Room_SetServiceHooks(RoomServiceHooks{});
}

// Runs game starts, room changes and ends over rooms made by AddRoom, with SetOrder naming the
// first one. The two objects note the events in kNoted, and Trace, Ev and Count compare those
// notes as texts. Some tests add an acting handler on top, before they call Run_Start.
class GameLifecycleTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        RunTest_ResetAll();
        ResetRooms();
        // No room is current until Run_Start enters one, so the room of the base fixture is set
        // aside here and put back in TearDown.
        Run_SetCurrentRoom(nullptr);
        Run_SetCurrentRoomIndex(-1);
        CObject* plain = AddObject(kObjectPlain, "obj_plain");
        CObject* keeper = AddObject(kObjectPersistent, "obj_keeper", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_PERSISTENT);
        for (CObject* object : {plain, keeper}) {
            for (auto [type, subtype] : kNoted) {
                AddHandler(object, type, subtype);
            }
        }
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        Run_SetRunning(true);
    }
    void TearDown() override
    {
        Run_ResetGameState();
        Run_FreeCarriedInstances();
        ResetRooms();
        ObjectLists_Free();
        Run_SetCurrentRoom(m_room);
        RunTest_Finish();
        DispatchTest::TearDown();
    }

    // A room of the table with an instance record per object; its index.
    int32_t AddRoom(const std::vector<int32_t>& objects, bool persistent = false)
    {
        const int32_t index = Room_Add();
        CRoom* room = Room_Get(index);
        room->persistent = persistent;
        float x = 16;
        for (int32_t object : objects) {
            // This adds a record, from which an instance is made when the game enters the room.
            // Records stand 32 apart from x 16, in the order of the given objects: 16, 48, 80.
            room->AddInstanceRecord(x, 16, object);
            x += 32;
        }
        return index;
    }

    void SetOrder(std::vector<uint32_t> order) { Room_LoadOrder(order.data(), static_cast<uint32_t>(order.size())); }

    // The notes as "type/subtype@object-or-id" texts.
    static std::vector<std::string> Trace()
    {
        std::vector<std::string> texts;
        for (const EventNote& note : g_eventNotes) {
            // Room creation code runs with a self that is not an instance, so its note has no
            // instance id and ends in room.
            const bool instance = note.self != nullptr && note.self->kind == OBJECT_KIND_INSTANCE;
            texts.push_back(std::to_string(note.event.type) + "/" + std::to_string(note.event.subtype) + "@" +
                            (instance ? std::to_string(note.self->id) : std::string("room")));
        }
        return texts;
    }

    static std::string Ev(int32_t type, int32_t subtype, int32_t id)
    {
        return std::to_string(type) + "/" + std::to_string(subtype) + "@" + std::to_string(id);
    }

    static int Count(const std::string& text)
    {
        const std::vector<std::string> trace = Trace();
        return static_cast<int>(std::count(trace.begin(), trace.end(), text));
    }

    static std::vector<CInstance*> Active(CRoom* room)
    {
        std::vector<CInstance*> list;
        for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->next) {
            list.push_back(instance);
        }
        return list;
    }

    // The numbers in the expected texts, as type/subtype: 14/0 pre-create, 0/0 create, 7/2 game
    // start, 7/4 room start, 7/5 room end, 7/3 game end, 12/0 clean-up.
    static constexpr std::pair<int32_t, int32_t> kNoted[] = {
        {EVENT_PRE_CREATE, 0}, {EVENT_CREATE, 0}, {EVENT_OTHER, EVENT_OTHER_GAME_START},
        {EVENT_OTHER, EVENT_OTHER_ROOM_START}, {EVENT_OTHER, EVENT_OTHER_ROOM_END}, {EVENT_OTHER, EVENT_OTHER_GAME_END},
        {EVENT_CLEAN_UP, 0}};
};

TEST_F(GameLifecycleTest, ARoomStartsWithPreCreateCreateGameStartRoomCodeThenRoomStart)
{
    SetOrder({0});
    const int32_t room = AddRoom({kObjectPlain, kObjectPlain});
    Room_Get(room)->creationCode = DispatchTest_MakeCode(DispatchTest_NoteProgram(), "room_code");
    Run_Start(false);
    ASSERT_EQ(Run_GetCurrentRoomIndex(), room);
    const std::vector<CInstance*> live = Active(Run_CurrentRoom);
    ASSERT_EQ(live.size(), 2u);
    const int32_t a = live[0]->id;
    const int32_t b = live[1]->id;
    // Pre-create and create run back to back for one instance before the next begins, whereas game
    // start and room start go round all instances. The room code between them is the -2/-1 note,
    // and it can therefore count on both instances having been created.
    const std::vector<std::string> expected = {
        Ev(14, 0, a), Ev(0, 0, a), Ev(14, 0, b), Ev(0, 0, b), Ev(7, 2, a), Ev(7, 2, b), "-2/-1@room", Ev(7, 4, a),
        Ev(7, 4, b)};
    EXPECT_EQ(Trace(), expected);
    EXPECT_TRUE(live[0]->HasFlag(INSTANCE_FLAG_CREATE_DONE));
}

TEST_F(GameLifecycleTest, ARoomChangeFromACreateEventOfTheFirstRoomHappensBeforeTheFirstFrame)
{
    SetOrder({0, 1});
    const int32_t first = AddRoom({kObjectPlain, kObjectPlain});
    const int32_t second = AddRoom({kObjectPlain});
    ASSERT_EQ(first, 0);
    static int32_t s_target = -1;
    s_target = second;
    CObject* plain = Object_Find(kObjectPlain);
    AddHandler(plain, EVENT_CREATE, 0, AddAction([](CInstance*, CInstance*) {
                   // The second room's instance has the same object and runs this too; without the
                   // check it would ask for the room it is already in.
                   if (Run_GetCurrentRoomIndex() != s_target) {
                       Run_SetPendingRoom(s_target);
                   }
               }));
    Run_Start(false);
    EXPECT_EQ(Run_GetCurrentRoomIndex(), second);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_NONE);
    const std::vector<CInstance*> live = Active(Run_CurrentRoom);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(Count(Ev(0, 0, live[0]->id)), 1);
    EXPECT_EQ(Count(Ev(7, 4, live[0]->id)), 1);
    // The second instance of the first room never started: the change was pending.
    EXPECT_EQ(Count(Ev(0, 0, live[0]->id - 2)), 1);
    EXPECT_EQ(Count(Ev(0, 0, live[0]->id - 1)), 0);
}

TEST_F(GameLifecycleTest, APersistentRoomVisitedAgainKeepsItsInstancesAndRunsOnlyRoomStart)
{
    SetOrder({0, 1});
    const int32_t kept = AddRoom({kObjectPlain}, true);
    const int32_t other = AddRoom({});
    Room_Get(kept)->creationCode = DispatchTest_MakeCode(DispatchTest_NoteProgram(), "room_code");
    Run_Start(false);
    CInstance* resident = Active(Run_CurrentRoom).at(0);
    const int32_t id = resident->id;
    Run_SwitchRoom(other);
    // While its room is left, the resident is kept with the room, but a lookup by id does not find
    // it.
    EXPECT_EQ(Script_FindInstance(id), nullptr);
    EXPECT_EQ(Count(Ev(7, 5, id)), 1);
    Run_SwitchRoom(kept);
    EXPECT_EQ(Active(Run_CurrentRoom), std::vector<CInstance*>{resident});
    EXPECT_EQ(Script_FindInstance(id), resident);
    EXPECT_EQ(Count(Ev(0, 0, id)), 1);
    EXPECT_EQ(Count("-2/-1@room"), 1);
    EXPECT_EQ(Count(Ev(7, 4, id)), 2);
}

TEST_F(GameLifecycleTest, APersistentInstanceGoesIntoTheNextRoomWithoutACreateEvent)
{
    SetOrder({0, 1});
    AddRoom({kObjectPersistent, kObjectPlain});
    const int32_t second = AddRoom({kObjectPlain});
    Run_Start(false);
    CInstance* traveller = Active(Run_CurrentRoom).at(0);
    ASSERT_TRUE(traveller->HasFlag(INSTANCE_FLAG_PERSISTENT));
    Run_SetPendingRoom(second);
    // False means that the game goes on; the answer is true when the change stops it.
    EXPECT_FALSE(Run_ProcessRoomChange());
    EXPECT_EQ(Run_GetCurrentRoomIndex(), second);
    const std::vector<CInstance*> live = Active(Run_CurrentRoom);
    EXPECT_NE(std::find(live.begin(), live.end(), traveller), live.end());
    // The traveller and the second room's own instance; the plain one of the first room stayed
    // behind.
    EXPECT_EQ(live.size(), 2u);
    EXPECT_EQ(Script_FindInstance(traveller->id), traveller);
    EXPECT_EQ(Count(Ev(0, 0, traveller->id)), 1);
    EXPECT_EQ(Count(Ev(7, 4, traveller->id)), 2);
    EXPECT_TRUE(GC_GetRootContainer()->Contains(traveller));
}

TEST_F(GameLifecycleTest, ACarriedInstanceOntoAnInstanceWithItsIdGivesItsStateAndIsReleased)
{
    SetOrder({0});
    AddRoom({kObjectPlain});
    Run_Start(false);
    CInstance* resident = Active(Run_CurrentRoom).at(0);
    // Takes the resident's id on purpose: adding it to the room as it is would leave two instances
    // under one id.
    auto* carried = new CInstance(300.0f, 200.0f, resident->id, kObjectPlain, false);
    GC_AddRoot(carried);
    Run_CarryInstance(carried);
    Run_RestorePersistentInstances();
    EXPECT_EQ(resident->x, 300.0f);
    EXPECT_EQ(resident->y, 200.0f);
    EXPECT_TRUE(resident->HasFlag(INSTANCE_FLAG_CARRIED));
    EXPECT_FALSE(GC_GetRootContainer()->Contains(carried));
    EXPECT_EQ(Run_GetCarriedCount(), 0);
    // The resident remains the same object, so pointers to it stay valid while its position
    // becomes 300, 200.
    EXPECT_EQ(Active(Run_CurrentRoom), std::vector<CInstance*>{resident});
}

TEST_F(GameLifecycleTest, RestartKeepsUiLayerInstancesReleasesPersistentOnesAndStartsOver)
{
    SetOrder({0});
    AddRoom({kObjectPlain, kObjectPersistent});
    Run_Start(false);
    std::vector<CInstance*> live = Active(Run_CurrentRoom);
    CInstance* panel = live.at(0);
    CInstance* keeper = live.at(1);
    panel->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    // Saved now because the keeper is released by the restart; after that its pointer serves for
    // comparison alone.
    const int32_t keeperId = keeper->id;
    Run_SetPendingRoom(ROOM_PENDING_RESTART);
    EXPECT_FALSE(Run_ProcessRoomChange());
    EXPECT_TRUE(Run_IsRunning());
    live = Active(Run_CurrentRoom);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_NE(std::find(live.begin(), live.end(), panel), live.end());
    EXPECT_EQ(std::find(live.begin(), live.end(), keeper), live.end());
    EXPECT_FALSE(GC_GetRootContainer()->Contains(keeper));
    // The room's record makes a new persistent instance under the old id, so the id finds
    // something while the pointer differs.
    CInstance* fresh = Script_FindInstance(keeperId);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, keeper);
    // The panel lives through the restart: one game end, a second game start, but no second
    // create, and its record makes no double.
    EXPECT_EQ(Count(Ev(7, 2, panel->id)), 2);
    EXPECT_EQ(Count(Ev(0, 0, panel->id)), 1);
    EXPECT_EQ(Count(Ev(7, 3, panel->id)), 1);
}

TEST_F(GameLifecycleTest, TheGameEndsWithRoomEndThenGameEndThenCleanUpOfPersistentInstances)
{
    SetOrder({0});
    const int32_t room = AddRoom({kObjectPlain, kObjectPersistent});
    Run_Start(false);
    const std::vector<CInstance*> live = Active(Run_CurrentRoom);
    const int32_t a = live.at(0)->id;
    const int32_t p = live.at(1)->id;
    // Drops the notes of the start, so the trace holds the ending alone. The ids were read first
    // because the ending cleans the instances up.
    g_eventNotes.clear();
    Run_EndGame();
    // The persistent instance's clean-up comes with the game end; the other's when its room goes.
    const std::vector<std::string> expected = {Ev(7, 5, a), Ev(7, 5, p), Ev(7, 3, a), Ev(7, 3, p), Ev(12, 0, p),
                                               Ev(12, 0, a)};
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_GetLiveRoom(room), nullptr);
}

TEST_F(GameLifecycleTest, AStopOrGameEndRaisedByRoomEndEventsWinsOverTheKeptCode)
{
    SetOrder({0, 1});
    const int32_t first = AddRoom({kObjectPlain});
    const int32_t second = AddRoom({});
    static int32_t s_raise = ROOM_PENDING_NONE;
    AddHandler(Object_Find(kObjectPlain), EVENT_OTHER, EVENT_OTHER_ROOM_END,
               AddAction([](CInstance*, CInstance*) { Run_SetPendingRoom(s_raise); }));
    struct Case {
        int32_t raised;
        int32_t after;
    };
    // A change to the second room is pending when the room-end events run. A stop or game end
    // raised there replaces it, but another room number does not: in the third case the request
    // for the first room is lost and the second stays.
    const Case cases[] = {{ROOM_PENDING_END_GAME, ROOM_PENDING_END_GAME},
                          {ROOM_PENDING_STOP, ROOM_PENDING_STOP},
                          {first, second}};
    for (const Case& c : cases) {
        // The cases share one fixture, so each begins with the previous game put away, no room
        // current and no first room visited.
        Run_ResetGameState();
        Run_SetCurrentRoom(nullptr);
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        Room_SetFirstRoomVisited(false);
        Run_Start(false);
        s_raise = c.raised;
        Run_SetPendingRoom(second);
        Run_RoomEnd(false);
        EXPECT_EQ(Run_GetPendingRoom(), c.after) << c.raised;
        s_raise = ROOM_PENDING_NONE;
    }
}

TEST_F(GameLifecycleTest, ARoomNumberThatNamesNoRoomStopsTheGame)
{
    SetOrder({0});
    const int32_t room = AddRoom({kObjectPlain});
    Run_Start(false);
    for (int32_t code : {7, -7, -1000}) {
        // The code before stopped the game, so it is set running again. 7 lies past the table, and
        // the other two are negative numbers that match no request.
        Run_SetRunning(true);
        Run_SetPendingRoom(code);
        EXPECT_TRUE(Run_ProcessRoomChange()) << code;
        EXPECT_FALSE(Run_IsRunning()) << code;
        EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP) << code;
        EXPECT_EQ(Run_GetCurrentRoomIndex(), room) << code;
    }
}

TEST_F(GameLifecycleTest, AGameWithoutAFirstRoomStopsInsteadOfStarting)
{
    // First with the empty order left by SetUp, then with an order naming room 5 while the table
    // has no rooms. Both end in a stop, with no room entered.
    for (bool withOrder : {false, true}) {
        Run_SetRunning(true);
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        if (withOrder) {
            SetOrder({5});
        }
        Run_Start(false);
        EXPECT_FALSE(Run_IsRunning());
        EXPECT_EQ(Run_CurrentRoom, nullptr);
    }
}

TEST_F(GameLifecycleTest, GamePrepareTakesTheHeadersSpeedAndResetsTheRunValues)
{
    // Values as from an earlier game, there to show that preparing resets them: score to 0, but
    // lives to -1.
    Run_GetGameValues().score = 12;
    Run_GetGameValues().lives = 3;
    Game_Prepare(GamePrepareSettings{45.0, 0x00FF00, false});
    EXPECT_EQ(GameSpeed_GetFPS(&g_GameSpeed), 45.0);
    EXPECT_EQ(Run_GetGameValues().score, 0.0);
    EXPECT_EQ(Run_GetGameValues().lives, -1.0);
    EXPECT_EQ(Run_GetGameValues().cursorSprite, -1);
}

}  // namespace

namespace {

TEST_F(GameLifecycleTest, RoomsAreEnteredAndLeftByLayerAndUILayersTravel)
{
    SetOrder({0, 1});
    const int32_t first = AddRoom({kObjectPlain});
    const int32_t second = AddRoom({});
    CRoom* stored = Room_Get(first);
    const int32_t recordId = stored->GetInstanceRecord(0)->id;
    CLayer* instances = Layer_Create(stored, 100, "Instances", LAYER_KIND_ROOM);
    CLayerInstanceElement* element = Layer_NewInstanceElement();
    // The element refers to the instance through the record's id, which the live instance takes
    // over. That is how the instance gets its layer, and with it the depth of 100.
    element->instanceId = recordId;
    Layer_AddElement(stored, instances, element, false);
    CLayer* hud = Layer_Create(stored, 0, "hud", LAYER_KIND_GUI_UI);
    // The same element id is looked up later in the stored room, the live room and the next one.
    const int32_t sprite = Layer_AddElement(stored, hud, Layer_NewSpriteElement(), false);
    // The layer rows and entries the shell installs.
    TestStages stages(TestStages::Subsystems::Left);
    stages.Keep(Layer_PrepareCurrentRoom).Keep(Layer_RestoreCurrentUILayers).Install();
    const RoomLayerHooks savedLayers = Room_GetLayerHooks();
    Room_SetLayerHooks(Layer_RoomHooks());

    Run_Start(false);
    // The live room is separate from the stored one. Runtime state goes into the live room, so the
    // stored element still reads as not built.
    CRoom* live = Run_CurrentRoom;
    ASSERT_NE(live, stored);
    CInstance* resident = Active(live).at(0);
    ASSERT_EQ(resident->id, recordId);
    EXPECT_EQ(resident->layer, instances->id) << "the stored element binds the instance";
    EXPECT_TRUE(resident->HasFlag(INSTANCE_FLAG_ON_LAYER));
    EXPECT_EQ(resident->depth, 100.0f);
    EXPECT_EQ(Layer_FindElement(live, sprite, nullptr)->runtimeBuilt, 1);
    EXPECT_EQ(Layer_FindElement(stored, sprite, nullptr)->runtimeBuilt, 0) << "the stored room is never built";

    Run_SwitchRoom(second);
    CLayer* carried = Layer_FindByName(Run_CurrentRoom, "hud");
    ASSERT_NE(carried, nullptr) << "the UI layer went with the player";
    EXPECT_EQ(Run_CurrentRoom->firstLayer, carried);
    EXPECT_NE(Layer_FindElement(Run_CurrentRoom, sprite, nullptr), nullptr);
    EXPECT_EQ(Layer_FindByName(Run_CurrentRoom, "Instances"), nullptr);
    // UI layers are held between two rooms during the change; zero means that the new room has
    // taken them and none is left over.
    EXPECT_EQ(Layer_GetHeldUILayerCount(), 0);
    Room_SetLayerHooks(savedLayers);
}

}  // namespace

namespace {

// The render state a game was prepared with: a game start restores it after a script changed it (and
// keeps it for the next restart), a game end puts every state back to its default.
TEST_F(GameLifecycleTest, GameStartRestoresThePreparedRenderStateAndGameEndTheDefaults)
{
    SetOrder({0});
    AddRoom({kObjectPlain});
    g_RenderStateManager.ResetForTest();
    g_RenderStateManager.SetDefaults();
    // Three values that differ: the default, one above it for the prepared state, two above it for
    // the scripted one. The checks can then tell which state is in force.
    const uint32_t prepared = g_RenderStateManager.GetRenderState(RS_CullMode) + 1;
    g_RenderStateManager.SetRenderState(RS_CullMode, prepared);
    // The pushed state is the one a game start returns to.
    g_RenderStateManager.PushState();
    TestStages stages(TestStages::Subsystems::Left);
    stages.Keep(RenderState_RestoreGameStart).Keep(RenderState_SetDefaults).Install();
    const uint32_t scripted = prepared + 1;

    g_RenderStateManager.SetRenderState(RS_CullMode, scripted);
    Run_Start(false);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_CullMode), prepared);
    // The restore leaves the pushed state on the stack, so the restart below finds it again.
    EXPECT_EQ(g_RenderStateManager.StackDepth(), 1);

    g_RenderStateManager.SetRenderState(RS_CullMode, scripted);
    Run_SetPendingRoom(ROOM_PENDING_RESTART);
    Run_ProcessRoomChange();
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_CullMode), prepared) << "restored again on a restart";
    EXPECT_EQ(g_RenderStateManager.StackDepth(), 1);

    Run_EndGame();
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_CullMode), prepared - 1) << "the default";
    g_RenderStateManager.ResetForTest();
}

}  // namespace
