// The rollback frame driver in data-file games: the sync test's frames, player objects, the start event, manual start, room changes, the time-sync wait, leaving and creating again, the draw lock and pending destroys.
#include "RollbackGame.h"

#include "Files/Object/CEvent.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "RunTestClock.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test assembles a small game from object specs, starts it in a RollbackGameRun, runs a
// number of frames and then reads the rollback state and the instances' variables. The set-up
// object's create event calls the rollback built-ins, so a game normally exists before the first
// frame. Object indices are positions in the list given to RollbackGame_Build and must keep the
// order player, set-up, then the test's own objects. Unmanaged objects show how often code really
// ran, while managed ones show what a rollback restores. Most tests end by checking that no errors
// or, with a sync test, mismatches were seen.
constexpr int32_t kPlayerObject = 0;
constexpr int32_t kSetupObject = 1;
// Further objects of a game, after the player and the set-up.
constexpr int32_t kThirdObject = 2;
constexpr int32_t kFourthObject = 3;

// An unmanaged counter of its own steps: a rollback state leaves it out, so it counts every run.
const char* const kCountSteps = R"(
    push.v self @steps
    push.i.i 1
    add.i.v
    pop.v.v self @steps
    exit.i
)";
// Belongs in an event that runs before kCountSteps, which reads the variable before it writes it.
const char* const kZeroSteps = R"(
    push.i.i 0
    pop.v.i self @steps
    exit.i
)";

// Shared by the tests that draw. Each of them sets it to zero before its run.
int g_Draws = 0;

// The room's drawing as the tests see it: every instance's draw event, counted.
void DrawInstances()
{
    ++g_Draws;
    PerformEventAll(EVENT_DRAW, EVENT_DRAW_NORMAL);
}

// Looks for a part of any error, because the same message can be raised again in each frame and
// carries more text than the test cares about.
bool AnyErrorHolds(const std::vector<std::string>& errors, const std::string& part)
{
    for (const std::string& error : errors) {
        if (error.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Stays unmanaged, as the managed flag is not set here, so its steps also count the repeated
// updates.
GameObjectSpec Counter(const char* name)
{
    GameObjectSpec counter;
    counter.name = name;
    counter.events[kCreateEvent] = kZeroSteps;
    counter.events[kStepEvent] = kCountSteps;
    return counter;
}

std::string TextOf(KVObjectBase* object, const char* name)
{
    RValue* value = object->FindVarByName(name);
    const char* text = value != nullptr ? RValue_StringText(value) : nullptr;
    // A missing variable and one that holds no text both give the same visible marker, which no
    // expected name matches.
    return text != nullptr ? text : "(none)";
}

GameObjectSpec SetupObject(const std::string& calls)
{
    GameObjectSpec setup;
    setup.name = "obj_setup";
    // The closing exit is added here, so calls should be plain instructions. A text that brings
    // its own exit, such as kZeroSteps, just leaves this one unreached.
    setup.events[kCreateEvent] = calls + "exit.i\n";
    return setup;
}

KVObjectBase* Only(int32_t objectIndex)
{
    const std::vector<CInstance*> found = RollbackGameRun::InstancesOf(objectIndex);
    // Returns null both when no instance exists and when there is more than one, so a test cannot
    // quietly read the wrong one.
    return found.size() == 1 ? Instance_AsObject(found.front()) : nullptr;
}

// The usual set-up: the player object defined, random input off, a sync test of the players.
std::string SyncTestSetup(int32_t players)
{
    // The player object comes before the creation, because a new one is refused once a game
    // exists. The text has no exit, so a test can append more instructions to it.
    return RollbackGame_Call("rollback_define_player", {kPlayerObject}) +
           RollbackGame_Call("rollback_use_random_input", {0}) +
           RollbackGame_Call("rollback_create_game", {static_cast<double>(players)});
}

TEST(RollbackFrame, ASyncTestSimulatesEveryFrameAgainWithItsPlayerObjects)
{
    RollbackGameRun run;
    // Only the set-up object is placed in the room. The player instances counted below are made by
    // the frame driver.
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(SyncTestSetup(2))}, {{"rm_arena", {kSetupObject}}})));
    run.Frames(20);

    const RollbackState& state = Rollback_GetState();
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.frame, 20);
    EXPECT_EQ(Run_GetRollbackFrame(), 20);
    // Frames 0 to 19 have been simulated and the counter stands at the next one, 20, so the last
    // confirmed frame is 19. The cast is needed because the call takes a session that is not
    // const.
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(const_cast<RollbackSession&>(state.session)), 19);
    const std::vector<CInstance*> players = RollbackGameRun::InstancesOf(kPlayerObject);
    ASSERT_EQ(players.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        KVObjectBase* player = Instance_AsObject(players[static_cast<size_t>(i)]);
        // The players are made in the order of their ids, so the position in the list must equal
        // player_id.
        EXPECT_EQ(RollbackGameRun::Number(player, "player_id"), i);
        EXPECT_EQ(TextOf(player, "player_name"), "player " + std::to_string(i));
        EXPECT_EQ(TextOf(player, "player_type"), i == 0 ? "User" : "Guest");
        // A position above zero shows that the players' own updates ran and that their progress
        // survived the loads.
        EXPECT_GT(RollbackGameRun::Number(player, "pos"), 0.0);
    }
    EXPECT_EQ(RollbackGameRun::s_mismatches, 0);
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}


TEST(RollbackFrame, EveryUpdateRunsTwiceAndTheDrawOnce)
{
    RollbackGameRun run;
    g_Draws = 0;
    TestStages stages(TestStages::Subsystems::Left);
    // Swaps the drawing stage for the counting one. This has to be installed before the game
    // starts, and stages must outlive the frames.
    stages.Replace("views drawn", &DrawInstances).Install();
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(SyncTestSetup(1)), Counter("obj_counter")},
                                             {{"rm_arena", {kSetupObject, kThirdObject}}})));
    // Frame 0 runs once and frames 1 to 9 run twice, which makes 1 + 18 = 19 steps for an
    // unmanaged counter.
    run.Frames(10);
    // The sync test checks every frame after the first: each of those runs its update twice.
    EXPECT_EQ(RollbackGameRun::Number(Only(kThirdObject), "steps"), 19.0);
    // Repeating an update must not draw again: ten frames give ten drawings.
    EXPECT_EQ(g_Draws, 10);
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

TEST(RollbackFrame, ASinglePlayerGameSimulatesEachFrameOnce)
{
    // The second argument turns the sync test off, which with one player gives the single player
    // mode.
    const std::string setup = RollbackGame_Call("rollback_define_player", {kPlayerObject}) +
                              RollbackGame_Call("rollback_create_game", {1, 0});
    RollbackGameRun run;
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(setup), Counter("obj_counter")},
                                             {{"rm_arena", {kSetupObject, kThirdObject}}})));
    run.Frames(6);
    EXPECT_EQ(Rollback_GetState().mode, RollbackMode::SinglePlayer);
    EXPECT_EQ(Rollback_GetState().frame, 6);
    // Six frames give six steps. Under a sync test the same counter would reach 11.
    EXPECT_EQ(RollbackGameRun::Number(Only(kThirdObject), "steps"), 6.0);
    const std::vector<CInstance*> players = RollbackGameRun::InstancesOf(kPlayerObject);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(TextOf(Instance_AsObject(players[0]), "player_name"), "player 0");
    EXPECT_TRUE(RValue_ToBool(Instance_AsObject(players[0])->FindVarByName("player_local")));
    EXPECT_FALSE(Run_IsRollbackEnabled()) << "nothing is ever rolled back";
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

TEST(RollbackFrame, AManualStartWaitsUnderTheManagedLockUntilTheGameStarts)
{
    // The zeroing code comes last in the create event, so steps exists before the start event adds
    // to it.
    GameObjectSpec setup = SetupObject(RollbackGame_Call("rollback_define_player", {kPlayerObject}) +
                                       RollbackGame_Call("rollback_use_manual_start", {}) +
                                       RollbackGame_Call("rollback_create_game", {2}) + kZeroSteps);
    // Counts the start events on an unmanaged object, where an event run twice would show as 2.
    setup.events[kRollbackStartEvent] = kCountSteps;
    GameObjectSpec keeper;
    keeper.name = "obj_keeper";
    keeper.managed = true;
    // Tries to write to a managed instance in each step, which makes the lock visible as an error
    // and a missing variable.
    keeper.events[kStepEvent] = "push.i.i 1\npop.v.i self @kept\nexit.i\n";
    RollbackGameRun run;
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), setup, keeper}, {{"rm_arena", {kSetupObject, kThirdObject}}})));
    // Step events still run while the game waits, as the keeper's error shows, but the rollback
    // frame does not move.
    run.Frames(3);
    const RollbackState& state = Rollback_GetState();
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.frame, 0);
    EXPECT_EQ(RollbackGameRun::Number(Only(kSetupObject), "steps"), 0.0) << "no start event yet";
    // Number gives NaN for a variable that does not exist: the write was refused, not just undone.
    EXPECT_TRUE(std::isnan(RollbackGameRun::Number(Only(kThirdObject), "kept")));
    EXPECT_TRUE(AnyErrorHolds(run.Errors(), "Writing to variable 'kept' in managed object 'obj_keeper' which is "
                                            "read-only. Managed object can't be changed before the game has started"));
    EXPECT_TRUE(RollbackGameRun::InstancesOf(kPlayerObject).empty());

    // Called from outside the game's scripts, between two frames. The next frame acts on it.
    Builtin_CallRow("rollback_start_game", {});
    // Drops the errors from the waiting frames, so the last check covers only what happens after
    // the start.
    run.ClearErrors();
    run.Frames(1);
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.frame, 1);
    EXPECT_EQ(RollbackGameRun::Number(Only(kSetupObject), "steps"), 1.0) << "the start event, once";
    EXPECT_EQ(RollbackGameRun::Number(Only(kThirdObject), "kept"), 1.0);
    EXPECT_EQ(RollbackGameRun::InstancesOf(kPlayerObject).size(), 2u);
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

TEST(RollbackFrame, ARoomChangeInTheStartEventPutsThePlayersOffToTheNewRoom)
{
    GameObjectSpec setup = SetupObject(SyncTestSetup(2));
    // The start event comes before the players are made, so this room change is pending at the
    // moment they would be created.
    setup.events[kRollbackStartEvent] = RollbackGame_Call("room_goto", {1}) + "exit.i\n";
    RollbackGameRun run;
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), setup}, {{"rm_arena", {kSetupObject}}, {"rm_next", {}}})));
    // This frame is spent on the start event and the room change.
    run.Frames(1);
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 1);
    EXPECT_EQ(Rollback_GetState().frame, 0) << "no frame was simulated";
    EXPECT_TRUE(RollbackGameRun::InstancesOf(kPlayerObject).empty());
    // The flag carries the unfinished work over, and the next frame makes the players in the new
    // room.
    EXPECT_TRUE(Rollback_GetState().playersPending);
    run.Frames(1);
    EXPECT_EQ(Rollback_GetState().frame, 1);
    EXPECT_EQ(RollbackGameRun::InstancesOf(kPlayerObject).size(), 2u);
    EXPECT_EQ(RollbackGameRun::s_mismatches, 0);
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

TEST(RollbackFrame, ARoomChangeInASimulatedFrameMakesThePlayersAgainAndStartsOnceMore)
{
    GameObjectSpec door;
    door.name = "obj_door";
    // Being managed, the door has its counter restored by a load, so a repeated update does not
    // count twice.
    door.managed = true;
    door.events[kCreateEvent] = kZeroSteps;
    // The counter is 1, 2 and 3 after frames 0, 1 and 2. The branch skips the room change unless
    // it is exactly 3, so the change happens once, in frame 2.
    door.events[kStepEvent] = R"(
        push.v self @steps
        push.i.i 1
        add.i.v
        pop.v.v self @steps
        push.v self @steps
        push.i.i 3
        set.i.v eq
        bf done
    )" + RollbackGame_Call("room_goto", {1}) + "done:\nexit.i\n";
    RollbackGameRun run;
    // The second room is empty, so the players found there can only be newly made ones.
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(SyncTestSetup(2)), door},
                                             {{"rm_arena", {kSetupObject, kThirdObject}}, {"rm_next", {}}})));
    ConsoleCapture console(&ErrorConsole);
    run.Frames(3);
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 1);
    EXPECT_TRUE(console.Contains("Success sync_on_frame: 2, change room to 1.\n")) << console.Text();
    // Two and not four: the players of the old room are gone and one new set was made.
    EXPECT_EQ(RollbackGameRun::InstancesOf(kPlayerObject).size(), 2u);
    KVObjectBase* param = Rollback_GetState().eventParam.obj;
    // The checks below read members of this struct, so a missing one has to stop the test here.
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(Rollback_GetState().eventId, 0);
    // False tells the start event's scripts that this is a restart after a room change and not the
    // beginning of the game.
    EXPECT_FALSE(RValue_ToBool(param->FindVarByName("first_start")));
    EXPECT_EQ(RValue_ToReal(param->FindVarByName("num_players")), 2.0);
    run.Frames(4);
    // Three frames before and four after make 7: the room change neither resets the counter nor
    // costs a frame.
    EXPECT_EQ(Rollback_GetState().frame, 7);
    EXPECT_EQ(RollbackGameRun::s_mismatches, 0);
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

TEST(RollbackFrame, TheTimeSyncWaitLeavesOnlyTheCollection)
{
    RollbackGameRun run;
    g_Draws = 0;
    TestStages stages(TestStages::Subsystems::Left);
    stages.Replace("views drawn", &DrawInstances).Install();
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(SyncTestSetup(1)), Counter("obj_counter")},
                                             {{"rm_arena", {kSetupObject, kThirdObject}}})));
    run.Frames(2);
    SessionEvent wait;
    // Clears the whole event, so that fields this test does not set hold no random bytes.
    std::memset(&wait, 0, sizeof wait);
    wait.code = SESSION_EVENT_TIME_SYNC;
    wait.timeSync.framesAhead = 30;
    // The event is handed straight to the listener, in place of a session that finds itself 30
    // frames ahead.
    EXPECT_TRUE(Rollback_GetListener()->OnEvent(wait));
    // Read after the event but before the waiting frames, so any update during the wait would
    // change it.
    const double steps = RollbackGameRun::Number(Only(kThirdObject), "steps");
    run.Frames(3);
    EXPECT_EQ(Rollback_GetState().frame, 2);
    EXPECT_EQ(RollbackGameRun::Number(Only(kThirdObject), "steps"), steps);
    // The two drawings come from the frames before the wait. The waiting frames add none.
    EXPECT_EQ(g_Draws, 2);
    // The wait ends by time and not by a number of frames, so the test clock has to be moved on.
    TestClock::Advance(1000000);
    run.Frames(1);
    EXPECT_EQ(Rollback_GetState().frame, 3);
    // Zero means that no wait is pending, so later frames are not held back.
    EXPECT_EQ(Rollback_GetState().waitUntil, 0);
    EXPECT_EQ(g_Draws, 3);
}

TEST(RollbackFrame, LeavingResetsAtTheNextFrameAndAGameIsCreatedAgain)
{
    RollbackGameRun run;
    RValue definition = RValue_MakeUndefined();
    Script_ReturnNewStruct(definition)->AddReal("fire", 70);
    // Made before Start, because the set-up object's create event creates the game and closes the
    // definitions.
    Builtin_CallRow("rollback_define_input", {definition});
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(SyncTestSetup(2))}, {{"rm_arena", {kSetupObject}}})));
    run.Frames(3);
    Builtin_CallRow("rollback_leave_game", {});
    EXPECT_TRUE(Rollback_GetState().resetRequested);
    ConsoleCapture console(&ErrorConsole);
    // The whole frame goes to the reset, and its message is the only line printed.
    run.Frames(1);
    EXPECT_EQ(console.Text(), "Resetting the game state\n");
    // A reference, so the checks after later frames read the current values.
    const RollbackState& state = Rollback_GetState();
    EXPECT_FALSE(state.created);
    EXPECT_EQ(state.frame, 0);
    EXPECT_EQ(state.mode, RollbackMode::None);
    EXPECT_TRUE(state.playerInstances.empty());
    EXPECT_FALSE(Run_IsRollbackEnabled());
    // With no game, the runner goes back to its normal frames and the rollback counter stays at 0.
    run.Frames(2);  // the runner's own frames
    EXPECT_EQ(state.frame, 0);

    // Neither the input nor the player object is defined again. Both have to survive the reset for
    // the checks below to hold.
    Builtin_CallRow("rollback_create_game", {RValue_MakeReal(2)});
    ASSERT_EQ(RollbackInput_GetDefinition().size(), 1u);
    EXPECT_EQ(RollbackInput_GetDefinition()[0].name, "fire");
    run.Frames(3);
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.frame, 3);
    EXPECT_EQ(RollbackGameRun::InstancesOf(kPlayerObject).size(), 4u) << "the old players stay, two more are made";
    EXPECT_EQ(RollbackGameRun::s_mismatches, 0);
}

TEST(RollbackFrame, ManagedObjectsAreReadOnlyWhileTheyAreDrawn)
{
    GameObjectSpec painter;
    painter.name = "obj_painter";
    painter.managed = true;
    // The same write stands in both objects' draw events, so only the managed flag can make the
    // difference.
    painter.events[kDrawEvent] = "push.i.i 1\npop.v.i self @drawn\nexit.i\n";
    GameObjectSpec plain;
    plain.name = "obj_plain";
    plain.events[kDrawEvent] = "push.i.i 1\npop.v.i self @drawn\nexit.i\n";
    RollbackGameRun run;
    TestStages stages(TestStages::Subsystems::Left);
    stages.Replace("views drawn", &DrawInstances).Install();
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(SyncTestSetup(1)), painter, plain},
                                             {{"rm_arena", {kSetupObject, kThirdObject, kFourthObject}}})));
    run.Frames(2);
    // NaN means that the variable was not created: the lock stops the write itself.
    EXPECT_TRUE(std::isnan(RollbackGameRun::Number(Only(kThirdObject), "drawn")));
    EXPECT_EQ(RollbackGameRun::Number(Only(kFourthObject), "drawn"), 1.0) << "unmanaged objects draw as they like";
    EXPECT_TRUE(AnyErrorHolds(run.Errors(), "Writing to variable 'drawn' in managed object 'obj_painter' which is "
                                            "read-only. Managed object can't be changed during the draw event"));
    // Each lock taken for drawing must be released again. A depth left above zero would refuse
    // writes in the next update as well.
    EXPECT_EQ(Rollback_ManagedLockDepth, 0);
}

TEST(RollbackFrame, APendingDestroyIsCarriedOutOnceItsFrameIsConfirmed)
{
    // The global counter is zeroed in the set-up's create event, before any destroy event can add
    // to it.
    GameObjectSpec setup = SetupObject(SyncTestSetup(1) + "push.i.i 0\npop.v.i global @booms\n");
    GameObjectSpec fuse;
    fuse.name = "obj_fuse";
    fuse.managed = true;
    fuse.events[kCreateEvent] = kZeroSteps;
    // The counter reaches 2 in frame 1, where the fuse destroys itself. As it is managed, the
    // repeat of frame 1 starts from 1 again and reaches the same call.
    fuse.events[kStepEvent] = R"(
        push.v self @steps
        push.i.i 1
        add.i.v
        pop.v.v self @steps
        push.v self @steps
        push.i.i 2
        set.i.v eq
        bf done
        call.i @instance_destroy 0
        popz.v
    done:
        exit.i
    )";
    // The destroy event counts in a global and not on the instance, so the count can still be read
    // once the fuse is gone.
    fuse.events[{1, 0}] = "push.v global @booms\npush.i.i 1\nadd.i.v\npop.v.v global @booms\nexit.i\n";
    RollbackGameRun run;
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), setup, fuse}, {{"rm_arena", {kSetupObject, kThirdObject}}})));
    const auto booms = [] { return RollbackGameRun::Number(g_pGlobalObject, "booms"); };
    // Frames 0 and 1 have run, so the destroy has been asked for but could still be rolled back.
    run.Frames(2);
    std::vector<CInstance*> fuses = RollbackGameRun::InstancesOf(kThirdObject);
    ASSERT_EQ(fuses.size(), 1u) << "destroyed at frame 1, not confirmed yet";
    // The instance is set aside by a flag and remembers its frame, and its destroy event is held
    // back until then.
    EXPECT_TRUE(fuses[0]->HasFlag(INSTANCE_FLAG_EXCLUDED));
    EXPECT_EQ(fuses[0]->pendingDestroyFrame, 1);
    EXPECT_EQ(booms(), 0.0);
    // The third frame confirms frame 1, and only then are the destroy event and the removal
    // carried out.
    run.Frames(1);
    EXPECT_TRUE(RollbackGameRun::InstancesOf(kThirdObject).empty());
    EXPECT_EQ(booms(), 1.0) << "its destroy event ran once";
    EXPECT_EQ(Run_GetPendingRollbackDestroyCount(), 0);
    // More frames, each with its repeat, must not run the destroy event again.
    run.Frames(3);
    EXPECT_EQ(booms(), 1.0);
    EXPECT_EQ(RollbackGameRun::s_mismatches, 0);
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

TEST(RollbackFrame, PlayerObjectsNeedALayerAndAManagedObject)
{
    GameObjectSpec plain;
    plain.name = "obj_plain";
    const struct {
        const char* name;
        int32_t playerObject;  // -1: none defined
        bool instancesLayer;
        // A row fills either the error or the console line. The last row has only the line, as a
        // game without a player object is allowed.
        std::string error;
        std::string line;
    } cases[] = {
        {"no Instances layer", kPlayerObject, false,
         "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
         "function or create Instances layer.",
         ""},
        {"an unmanaged player object", kThirdObject, true,
         "Player objects must be managed when running multiplayer games.", ""},
        {"no player object", -1, true, "",
         "If player objects are created manually, make sure they are managed or multiplayer may not work correctly.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With -1 the definition is left out entirely instead of being called with a bad index.
        std::string calls = c.playerObject >= 0 ? RollbackGame_Call("rollback_define_player", {static_cast<double>(c.playerObject)}) : "";
        calls += RollbackGame_Call("rollback_create_game", {1});
        RollbackGameRun run;
        GameRoomSpec room{"rm_arena", {kSetupObject}};
        // The driver looks for this layer when the player definition names none, so switching it
        // off leaves the players nowhere to go.
        room.instancesLayer = c.instancesLayer;
        ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(calls), plain}, {room})));
        // Starts after the game has started, so it holds just the output of the first frame, where
        // players are made.
        ConsoleCapture console(&ErrorConsole);
        run.Frames(1);
        // Works in both directions: a row without an expected error also fails if one was raised.
        EXPECT_EQ(c.error.empty(), run.Errors().empty());
        if (!c.error.empty()) {
            EXPECT_TRUE(AnyErrorHolds(run.Errors(), c.error));
        }
        if (!c.line.empty()) {
            EXPECT_TRUE(console.Contains(c.line));
        }
    }
}
}  // namespace
