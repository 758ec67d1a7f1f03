// The rollback_ built-ins called as scripts call them: their refusals and texts, creating and joining games in each mode, leaving, reading players, preferences and the rollback variables.
#include "GameStateTest.h"

#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Support/Support_Random.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackState.h"
#include "multiplayer/RollbackVariables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The cases run built-ins by name through Call, which returns the raised error texts, and then
// compare those texts, the result value and the fields of Rollback_GetState. Definitions, input
// records, the seed lock and the frame override live in globals, so Reset clears them around each
// test and between table rows that create games. Some states, such as a running or an online game,
// are written straight into the state instead of being reached through frames. Where a session
// exists, leaving takes effect only when Frame is called.
RValue Arg(double value)
{
    return RValue_MakeReal(value);
}

// Gives the cases a full built-in table and a rollback state that carries nothing over from an
// earlier case.
class RollbackBuiltinsTest : public GameStateTest {
protected:
    void SetUp() override
    {
        // The cases call built-ins of other families too (randomize, the struct makers).
        if (Function_FindBuiltin("rollback_create_game") < 0) {
            // A negative index means the table lacks the rollback functions. It is emptied before
            // the full registration, so the new set is not added on top of what another fixture
            // registered.
            Function_FreeAll();
            InitTDLFunctions();
        }
        GameStateTest::SetUp();
        Reset();
    }
    void TearDown() override
    {
        // The rollback globals are cleared before the base fixture takes down what it set up, the
        // reverse of the order in SetUp.
        Reset();
        GameStateTest::TearDown();
    }
    // Also called at the top of table rows, because a created game would make the next row's
    // definitions and creation calls meet the wrong state.
    static void Reset()
    {
        Rollback_ResetStateForTests();
        RollbackInput_ResetDefinitionsForTests();
        RollbackInput_ResetRecordsForTests();
        // Creating a game with a session locks the seed. A lock left behind would make randomize
        // fail in a later case.
        Random_SetSeedLocked(false);
        Run_SetFrameOverride(nullptr);
    }

    // Calls the built-in; the errors it raised.
    std::vector<std::string> Call(const char* name, std::vector<RValue> args, RValue* result = nullptr,
                                  CInstance* self = nullptr)
    {
        // The capture has to be in place before the row is called. It collects errors as text, so
        // a refused call returns here normally.
        ScriptErrorCapture errors;
        RValue answer = Builtin_CallRow(name, std::move(args), self);
        // The answer has one owner: the caller when it passed a result, otherwise this function,
        // which frees it.
        if (result != nullptr) {
            *result = answer;
        } else {
            RValue_Free(&answer);
        }
        return errors.Errors();
    }
    // A struct value naming one input code.
    static RValue Definition(const char* name, double code)
    {
        RValue value = RValue_MakeUndefined();
        // The value becomes the new struct and the call hands that struct back, so the member can
        // be added in the same statement.
        Script_ReturnNewStruct(value)->AddReal(name, code);
        return value;
    }
    // One frame of the frame function (what the main loop runs while a game exists).
    static void Frame() { Rollback_Frame(Run_GetFrameOverrideFlag()); }
};

TEST_F(RollbackBuiltinsTest, DefinitionsAreRefusedOnceAGameExistsAndWorkAgainAfterTheReset)
{
    const char* const names[] = {"rollback_define_input", "rollback_define_mock_input", "rollback_use_manual_start",
                                 "rollback_use_late_join", "rollback_use_player_prefs"};
    // One argument is enough for a local sync test of two players, which has a session. The
    // refusals below depend on this game existing.
    ASSERT_EQ(Call("rollback_create_game", {Arg(2)}), std::vector<std::string>{});
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The mock definition takes a player id before its struct, while the other four calls get
        // the struct alone.
        const std::vector<RValue> args = std::string(name) == "rollback_define_mock_input"
                                             ? std::vector<RValue>{Arg(1), Definition("fire", 70)}
                                             : std::vector<RValue>{Definition("fire", 70)};
        EXPECT_EQ(Call(name, args),
                  std::vector<std::string>{std::string(name) +
                                           " must be called before rollback_create_game and rollback_join_game."});
    }
    // The same player object may take a layer name; another object is refused.
    Rollback_GetState().playerObject = kPlayerObject;
    EXPECT_EQ(Call("rollback_define_player", {Arg(kPlayerObject), RowArg_Text("Front")}), std::vector<std::string>{});
    EXPECT_EQ(Rollback_GetState().playerLayer, "Front");
    EXPECT_EQ(Call("rollback_define_player", {Arg(kBulletObject)}),
              std::vector<std::string>{"rollback_define_player must be called before rollback_create_game and "
                                       "rollback_join_game."});
    // The refused call must leave the earlier object in place, not just report an error.
    EXPECT_EQ(Rollback_GetState().playerObject, kPlayerObject);

    // Leaving asks for the reset; the next frame carries it out.
    EXPECT_EQ(Call("rollback_leave_game", {}), std::vector<std::string>{});
    // The request and the created flag are both set here: a game with a session lives on until the
    // next frame.
    EXPECT_TRUE(Rollback_GetState().resetRequested);
    EXPECT_TRUE(Rollback_GetState().created);
    Frame();
    EXPECT_FALSE(Rollback_GetState().created);
    EXPECT_EQ(Rollback_GetState().session.backend, nullptr);
    EXPECT_EQ(Call("rollback_define_input", {Definition("fire", 70)}), std::vector<std::string>{});
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(RollbackInput_GetDefinition().size(), 1u);
    EXPECT_EQ(RollbackInput_GetDefinition()[0].name, "fire");
}

TEST_F(RollbackBuiltinsTest, CreatingAGameInEachMode)
{
    // The second argument chooses the mode. Left out, two players get a sync test; given as 0, one
    // player gets a single player game and two ask for an online one.
    const struct {
        const char* name;
        std::vector<double> args;
        std::vector<std::string> errors;
        std::string console;
        // A player count out of range leaves the mode at None, but the refused online game still
        // moves it to Online.
        RollbackMode mode;
        // Tells whether a backend was installed. It differs from created in the last row, where a
        // game counts as created without any session.
        bool session;
        bool created;
        bool seedLocked;  // until the frame function takes over
        // Compared with Run_IsRollbackEnabled. Of these rows only the sync test needs it, since a
        // single player game is not rolled back.
        bool deferredDestroys;
    } cases[] = {
        {"no players", {0}, {"rollback_create_game, number of players set to 0 but must be in the range 1 to 4."}, "",
         RollbackMode::None, false, false, false, false},
        {"five players", {5}, {"rollback_create_game, number of players set to 5 but must be in the range 1 to 4."}, "",
         RollbackMode::None, false, false, false, false},
        {"a sync test of two", {2}, {}, "Starting in local synctest mode, all events will fire twice.\n",
         RollbackMode::SyncTest, true, true, true, true},
        {"one player, no sync test", {1, 0}, {}, "Starting in single player mode.\n", RollbackMode::SinglePlayer, true,
         true, true, false},
        {"two players online", {2, 0}, {"Multiplayer rollback is only supported in the zintara target."}, "",
         RollbackMode::Online, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        std::vector<RValue> args;
        for (double arg : c.args) {
            args.push_back(Arg(arg));
        }
        // The call gets a real instance as its caller, as it would have from a script.
        CInstance* self = Make(kPlayerObject);
        ConsoleCapture console(&ErrorConsole);
        EXPECT_EQ(Call("rollback_create_game", args, nullptr, self), c.errors);
        const RollbackState& state = Rollback_GetState();
        EXPECT_EQ(console.Text(), c.console);
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.session.backend != nullptr, c.session);
        EXPECT_EQ(state.created, c.created);
        EXPECT_EQ(state.active, c.created);
        // The active flag and the managed checks follow created, not the session, so they are on
        // even after the online refusal.
        EXPECT_EQ(Rollback_ManagedChecksOn, c.created);
        EXPECT_EQ(Random_SeedLocked(), c.seedLocked);
        EXPECT_EQ(Run_IsRollbackEnabled(), c.deferredDestroys);
        // Only a session assigns a local player, and it is player 0. Otherwise the field keeps its
        // no-player value.
        EXPECT_EQ(state.localPlayer, c.session ? 0 : ROLLBACK_NO_PLAYER);
        if (c.session) {
            // There is one entry for each player asked for: the sync test row passes 2 and must
            // give two entries, the single player row one.
            EXPECT_EQ(state.playerInfo.size(), static_cast<size_t>(c.args[0]));
            EXPECT_EQ(state.playerInfo.at(0).name, "player 0");
            EXPECT_EQ(state.playerInfo.at(0).status, "JOINED");
        }
        // Switched off by hand so that the sync test's setting cannot reach the single player row,
        // which expects it to be off.
        Run_SetRollbackEnabled(false);
    }
}

TEST_F(RollbackBuiltinsTest, WithoutASessionTheSeedIsFreeAndLeavingResetsAtOnce)
{
    const struct {
        const char* name;
        const char* call;
        // Both rows end with a created game that has no backend: two players with the sync test
        // turned off, and a join without arguments.
        std::vector<double> args;
    } cases[] = {{"the online refusal", "rollback_create_game", {2, 0}}, {"joining", "rollback_join_game", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        std::vector<RValue> args;
        for (double arg : c.args) {
            args.push_back(Arg(arg));
        }
        RValue result = RValue_MakeUndefined();
        ConsoleCapture console(&ErrorConsole);
        // The returned errors are not looked at, because the online row does raise one. Its text
        // is checked in the table of modes.
        Call(c.call, args, &result);
        EXPECT_TRUE(Rollback_GetState().created);
        // Without a session the seed was not locked, so randomize succeeds although a game counts
        // as created.
        EXPECT_EQ(Call("randomize", {}), std::vector<std::string>{});
        EXPECT_EQ(Call("rollback_define_input", {Definition("fire", 70)}),
                  std::vector<std::string>{
                      "rollback_define_input must be called before rollback_create_game and rollback_join_game."});
        EXPECT_EQ(Call("rollback_leave_game", {}), std::vector<std::string>{});
        // No Frame call comes between leaving and this check: without a session the reset happens
        // inside rollback_leave_game itself.
        EXPECT_FALSE(Rollback_GetState().created);
        // The request flag must be clear too, or a later frame would reset the state a second
        // time.
        EXPECT_FALSE(Rollback_GetState().resetRequested);
        EXPECT_FALSE(Rollback_ManagedChecksOn);
        EXPECT_EQ(Call("rollback_define_input", {Definition("fire", 70)}), std::vector<std::string>{});
        // Only joining has an answer to check. It returns false and prints a warning, where the
        // online creation raises an error.
        if (std::string(c.call) == "rollback_join_game") {
            EXPECT_EQ(result.Kind(), KIND_BOOL);
            EXPECT_FALSE(RValue_ToBool(&result));
            EXPECT_TRUE(console.Contains("Warning: You can only join multiplayer games in the zintara target.\n"));
        }
    }
}

TEST_F(RollbackBuiltinsTest, TheSeedStaysLockedForTheFrameFunctionOfASession)
{
    ASSERT_EQ(Call("rollback_create_game", {Arg(2)}), std::vector<std::string>{});
    // No frame has run yet, so this is the lock that creation itself took. Both ways of changing
    // the seed meet it and give the same text.
    EXPECT_EQ(Call("randomize", {}), std::vector<std::string>{"The random number seed is set to be read-only"});
    EXPECT_EQ(Call("random_set_seed", {Arg(3)}), std::vector<std::string>{"The random number seed is set to be read-only"});
}

TEST_F(RollbackBuiltinsTest, ReadingPlayersNeedsARunningGameAndAPlayer)
{
    const struct {
        const char* name;
        const char* call;
        std::vector<double> args;
        // Written straight into the state before the call, so a row needs no simulated frames to
        // count as started.
        bool running;
        // Gives the calling instance a player_id of 1, which the built-in uses when no argument
        // names a player.
        bool withPlayerId;
        std::vector<std::string> errors;
        // The result has the object kind in every row. Before the start its pointer is null; after
        // it even a failed lookup returns a struct, so scripts can still read members.
        bool structResult;
    } cases[] = {
        {"input before the start", "rollback_get_input", {}, false, true,
         {"Do not read player input before the game has started. Call to rollback_get_input()."}, false},
        {"info before the start", "rollback_get_info", {}, false, true,
         {"Do not read player info before the game has started. Call to rollback_get_info()."}, false},
        {"input of the caller's player", "rollback_get_input", {}, true, true, {}, true},
        {"input of a named player", "rollback_get_input", {1}, true, false, {}, true},
        {"input without player_id",
         "rollback_get_input",
         {},
         true,
         false,
         {"Could not find player_id on this instance, you need to pass it in to rollback_get_input()."},
         true},
        {"info without player_id",
         "rollback_get_info",
         {},
         true,
         false,
         {"Could not find player_id on this instance, you need to pass it in to rollback_get_info()."},
         true},
        {"info out of range", "rollback_get_info", {5}, true, false, {"Info player_id 5 is out of range."}, true},
        {"input out of range", "rollback_get_input", {-1}, true, false, {"Input player_id -1 is out of range."}, true},
    };
    ASSERT_EQ(Call("rollback_create_game", {Arg(2)}), std::vector<std::string>{});
    // Makes input records for players 0 and 1, the ids that the two input rows without errors
    // read.
    RollbackInput_SetPlayerCount(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rollback_GetState().running = c.running;
        CInstance* self = Make(kPlayerObject);
        if (c.withPlayerId) {
            SetNumber(Instance_AsObject(self), "player_id", 1);
        }
        std::vector<RValue> args;
        for (double arg : c.args) {
            args.push_back(Arg(arg));
        }
        RValue result = RValue_MakeUndefined();
        EXPECT_EQ(Call(c.call, args, &result, self), c.errors);
        EXPECT_EQ(result.Kind(), KIND_OBJECT);
        EXPECT_EQ(result.obj != nullptr, c.structResult);
    }
    // The info of a local player.
    RValue info = RValue_MakeUndefined();
    // The running flag is still true from the last row of the table, so the read is allowed. The
    // id is passed because this call has no calling instance.
    Call("rollback_get_info", {Arg(1)}, &info);
    ASSERT_NE(info.obj, nullptr);
    EXPECT_STREQ(RValue_StringText(info.obj->FindVarByName("player_name")), "player 1");
    EXPECT_STREQ(RValue_StringText(info.obj->FindVarByName("player_type")), "Guest");
    // The info struct leaves out the id, which the caller already had to know.
    EXPECT_EQ(info.obj->FindVarByName("player_id"), nullptr);
}

TEST_F(RollbackBuiltinsTest, ArgumentsAreReadOnlyWhenGiven)
{
    // Registered with one argument: a call with only the player id defines nothing.
    EXPECT_EQ(Call("rollback_define_mock_input", {Arg(1)}), std::vector<std::string>{});
    // The missing struct is neither an error nor an empty definition: player 1 still has no mock
    // definition at all.
    EXPECT_EQ(RollbackInput_GetMockDefinition(1), nullptr);
    EXPECT_EQ(Call("rollback_define_mock_input", {Arg(1), Definition("fire", 70)}), std::vector<std::string>{});
    ASSERT_NE(RollbackInput_GetMockDefinition(1), nullptr);
    // No argument reads as true.
    Rollback_GetState().displayEvents = false;
    // The flag was cleared first, so the true read below can only come from this call.
    EXPECT_EQ(Call("rollback_display_events", {}), std::vector<std::string>{});
    EXPECT_TRUE(Rollback_GetState().displayEvents);
    // Chat reads its text and target and sends nothing; in an online game before the connection it is refused.
    EXPECT_EQ(Call("rollback_chat", {RowArg_Text("hello")}), std::vector<std::string>{});
    // Only the mode is set and no session exists, which is how an online game looks before it is
    // connected.
    Rollback_GetState().mode = RollbackMode::Online;
    EXPECT_EQ(Call("rollback_chat", {RowArg_Text("hello"), Arg(1)}),
              std::vector<std::string>{"Could not call rollback_chat before fully connected to the game. Try waiting "
                                       "for the rollback_game_info event."});
}

TEST_F(RollbackBuiltinsTest, SettingsReachTheSessionAndSyncOnFrameNeedsOne)
{
    RValue synced = RValue_MakeUndefined();
    // Without a session there is no frame to agree on, so the answer is false and not an error.
    Call("rollback_sync_on_frame", {}, &synced);
    EXPECT_FALSE(RValue_ToBool(&synced)) << "no game";
    // The three settings are given before any game exists and have to be kept in the state until
    // one is created.
    EXPECT_EQ(Call("rollback_define_input_frame_delay", {Arg(3)}), std::vector<std::string>{});
    EXPECT_EQ(Call("rollback_define_extra_network_latency", {Arg(40)}), std::vector<std::string>{});
    EXPECT_EQ(Call("rollback_use_random_input", {Arg(0)}), std::vector<std::string>{});
    ASSERT_EQ(Call("rollback_create_game", {Arg(2)}), std::vector<std::string>{});
    // The same variable takes the second answer. The sync test has a session, so it must now turn
    // true.
    Call("rollback_sync_on_frame", {}, &synced);
    EXPECT_TRUE(RValue_ToBool(&synced));
    // The settings survive the reset.
    Call("rollback_leave_game", {});
    // Leaving a game with a session only asks for the reset. Without this frame the checks below
    // would read the state from before it.
    Frame();
    EXPECT_EQ(Rollback_GetState().frameDelay, 3);
    EXPECT_EQ(Rollback_GetState().extraLatency, 40);
    EXPECT_FALSE(Rollback_GetState().randomInput);
}

TEST_F(RollbackBuiltinsTest, PreferencesGoToTheSessionOrBecomeTheDefault)
{
    RValue none = RValue_MakeUndefined();
    // Both calls are refused until preferences are turned on, even though no game exists yet.
    EXPECT_EQ(Call("rollback_set_player_prefs", {Arg(4)}),
              std::vector<std::string>{"rollback_use_player_prefs must be called before rollback_set_player_prefs."});
    EXPECT_EQ(Call("rollback_get_player_prefs", {}, &none),
              std::vector<std::string>{"rollback_use_player_prefs must be called before rollback_get_player_prefs."});

    // A default value goes to every local player when the game is made.
    ASSERT_EQ(Call("rollback_use_player_prefs", {Arg(6)}), std::vector<std::string>{});
    ASSERT_EQ(Call("rollback_create_game", {Arg(2)}), std::vector<std::string>{});
    // Reading 6 back for both ids shows that the default went to player 1 as well as to the local
    // player 0.
    for (double player : {0.0, 1.0}) {
        RValue prefs = RValue_MakeUndefined();
        EXPECT_EQ(Call("rollback_get_player_prefs", {Arg(player)}, &prefs), std::vector<std::string>{});
        EXPECT_EQ(RValue_ToReal(&prefs), 6.0);
    }
    // Before the start the local player's may change (through the session); after it they may not.
    EXPECT_EQ(Call("rollback_set_player_prefs", {Arg(9)}), std::vector<std::string>{});
    RValue local = RValue_MakeUndefined();
    Call("rollback_get_player_prefs", {}, &local);
    EXPECT_EQ(RValue_ToReal(&local), 9.0);
    RValue missing = RValue_MakeUndefined();
    // Player 3 is not among the two players, and the answer is undefined instead of a default
    // value.
    Call("rollback_get_player_prefs", {Arg(3)}, &missing);
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
    // Set by hand to stand for a started game, after which preferences are fixed.
    Rollback_GetState().running = true;
    EXPECT_EQ(Call("rollback_set_player_prefs", {Arg(1)}),
              std::vector<std::string>{"rollback_set_player_prefs has to be called before rollback_start_game."});

    // Online and not connected: the value waits as the default, and reads back as the local player's.
    Reset();
    Call("rollback_use_player_prefs", {});
    Rollback_GetState().mode = RollbackMode::Online;
    // No session exists to assign a local player, so the test names one. The last read needs it to
    // find whose preferences to return.
    Rollback_GetState().localPlayer = 0;
    EXPECT_EQ(Call("rollback_set_player_prefs", {Arg(5)}), std::vector<std::string>{});
    // With no connection to send the value through, it is stored as the default and marked as set.
    EXPECT_EQ(Rollback_GetState().defaultPrefs.set, 1);
    RValue waiting = RValue_MakeUndefined();
    Call("rollback_get_player_prefs", {}, &waiting);
    EXPECT_EQ(RValue_ToReal(&waiting), 5.0);
}

// The rollback variables read the rollback state: frame 0 and no confirmed frame without a game.
TEST_F(RollbackBuiltinsTest, TheVariablesReadTheGame)
{
    // The variable table must be filled before read can look anything up by name.
    Variable_BuiltIn_Init();
    // Calls the variable's getter with no instance and no array index. An unknown name fails the
    // test but still returns undefined, so the caller can go on. A returned string has to be freed
    // by the caller.
    const auto read = [](const char* name) {
        const BuiltinVariable* entry = Variable_BuiltIn_Get(Variable_BuiltIn_Find(name));
        RValue value = RValue_MakeUndefined();
        EXPECT_NE(entry, nullptr) << name;
        if (entry != nullptr) {
            entry->getter(nullptr, ARRAY_NO_INDEX, &value);
        }
        return value;
    };
    // The runner's own counter is put at -1 while the variable is still expected to read 0: it
    // follows the frame in the rollback state, as the 12 below shows.
    Run_SetRollbackFrame(-1);
    RValue frame = read("rollback_current_frame");
    EXPECT_EQ(frame.Kind(), KIND_INT64);
    EXPECT_EQ(frame.i64, 0);
    EXPECT_EQ(read("rollback_confirmed_frame").i64, -1);
    EXPECT_EQ(read("rollback_event_id").i64, 0);
    EXPECT_EQ(read("rollback_event_param").Kind(), KIND_UNDEFINED);
    RValue running = read("rollback_game_running");
    EXPECT_EQ(running.Kind(), KIND_BOOL);
    EXPECT_FALSE(RValue_ToBool(&running));
    RValue server = read("rollback_api_server");
    // Without an api_env parameter the host part is empty and only the scheme is left.
    EXPECT_STREQ(RValue_StringText(&server), "https://");
    RValue_Free(&server);

    Runner_ParseCommandLine("runner.exe -game data.win api_env=lobby.example.test");
    EXPECT_EQ(Rollback_GetApiServer(), "https://lobby.example.test");
    // This second parse also shows that the host from the first one does not linger when the new
    // parameter has no value.
    Runner_ParseCommandLine("runner.exe api_env");
    EXPECT_EQ(Rollback_GetApiServer(), "https://") << "a parameter without \"=\"";
    // Drops the parsed parameters so that later cases do not see them.
    CommandLine_Reset();

    ASSERT_EQ(Call("rollback_create_game", {Arg(2)}), std::vector<std::string>{});
    // Frame and running are planted, so no frame has really been simulated.
    Rollback_GetState().frame = 12;
    Rollback_GetState().running = true;
    Rollback_SetEvent(1002, RValue_MakeReal(3));
    EXPECT_EQ(read("rollback_current_frame").i64, 12);
    // The confirmed frame comes from the session, which has simulated nothing, so it is 0 and not
    // 11. The -1 from before meant that there was no session.
    EXPECT_EQ(read("rollback_confirmed_frame").i64, 0);
    EXPECT_EQ(read("rollback_event_id").i64, 1002);
    RValue param = read("rollback_event_param");
    EXPECT_EQ(RValue_ToReal(&param), 3.0);
    running = read("rollback_game_running");
    EXPECT_TRUE(RValue_ToBool(&running));
    // After the reset: frame 0 and -1 again.
    Call("rollback_leave_game", {});
    Frame();
    EXPECT_EQ(read("rollback_current_frame").i64, 0);
    EXPECT_EQ(read("rollback_confirmed_frame").i64, -1);
}

}  // namespace
