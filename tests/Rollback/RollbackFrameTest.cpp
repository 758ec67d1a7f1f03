// The rollback frame driver in data-file games: the sync test's frames, player objects, the start event, manual start, room changes, the time-sync wait, leaving and creating again, the draw lock and pending destroys.
#include "RollbackGame.h"

#include "Files/Run/RoomChange.h"
#include "Files/Run/RunGame.h"
#include "multiplayer/RollbackState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kPlayerObject = 0;
constexpr int32_t kSetupObject = 1;

std::string TextOf(KVObjectBase* object, const char* name)
{
    RValue* value = object->FindVarByName(name);
    const char* text = value != nullptr ? RValue_StringText(value) : nullptr;
    return text != nullptr ? text : "(none)";
}

GameObjectSpec SetupObject(const std::string& calls)
{
    GameObjectSpec setup;
    setup.name = "obj_setup";
    setup.events[kCreateEvent] = calls + "exit.i\n";
    return setup;
}

// The usual set-up: the player object defined, random input off, a sync test of the players.
std::string SyncTestSetup(int32_t players)
{
    return RollbackGame_Call("rollback_define_player", {kPlayerObject}) +
           RollbackGame_Call("rollback_use_random_input", {0}) +
           RollbackGame_Call("rollback_create_game", {static_cast<double>(players)});
}

TEST(RollbackFrame, ASyncTestSimulatesEveryFrameAgainWithItsPlayerObjects)
{
    RollbackGameRun run;
    ASSERT_TRUE(run.Start(RollbackGame_Build({RollbackGame_Player(), SetupObject(SyncTestSetup(2))}, {{"rm_arena", {kSetupObject}}})));
    run.Frames(20);

    const RollbackState& state = Rollback_GetState();
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.frame, 20);
    EXPECT_EQ(Run_GetRollbackFrame(), 20);
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(const_cast<RollbackSession&>(state.session)), 19);
    const std::vector<CInstance*> players = RollbackGameRun::InstancesOf(kPlayerObject);
    ASSERT_EQ(players.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        KVObjectBase* player = Instance_AsObject(players[static_cast<size_t>(i)]);
        EXPECT_EQ(RollbackGameRun::Number(player, "player_id"), i);
        EXPECT_EQ(TextOf(player, "player_name"), "player " + std::to_string(i));
        EXPECT_EQ(TextOf(player, "player_type"), i == 0 ? "User" : "Guest");
        EXPECT_GT(RollbackGameRun::Number(player, "pos"), 0.0);
    }
    EXPECT_EQ(RollbackGameRun::s_mismatches, 0);
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

}  // namespace
