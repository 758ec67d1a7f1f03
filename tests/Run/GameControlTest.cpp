// The room, game and scheduler control built-ins: the room order's ends, game_end's line and exit code, the timer resolution under Wine, sleep's cap and game_change in a live wallpaper.
#include "Files/Builtins/GameControlBuiltins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_Time.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/Console.h"

namespace {

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

// The built-ins answer with a reference whose low 32 bits hold the index. Going through uint32_t
// first drops the upper bits, and the signed cast then turns 0xFFFFFFFF back into -1.
int32_t RoomIndex(const RValue& value)
{
    EXPECT_EQ(value.Kind(), KIND_REF);
    return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
}

// Calls the built-ins directly, without a script. Several of them leave a pending room, an exit
// code or a timer resolution behind, which TearDown resets so that the next test does not inherit
// them.
class GameControlTest : public DispatchTest {
protected:
    void TearDown() override
    {
        GameEnd_SetExitCode(0);
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        Win32_SetTimerResolution(0);
        DispatchTest::TearDown();
    }

    RValue Call(BuiltinFunction function, std::vector<RValue> args)
    {
        RValue result = RValue_MakeUndefined();
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    }
};

TEST_F(GameControlTest, TheRoomOrderEndsAnswerMinusOne)
{
    Room_Init();
    for (int i = 0; i < 3; ++i) {
        Room_Add();
    }
    // Position in this order decides, not the index: room 0 lies between 2 and 1, room 1 has no
    // successor and room 2 no predecessor. Index 7 was not added, so it brings an error beside the
    // -1.
    const uint32_t order[] = {2, 0, 1};
    ASSERT_TRUE(Room_LoadOrder(order, 3));
    const RValue room = RValue_MakeRef(Asset_RefTag(ASSET_TYPE_ROOM), 0);
    EXPECT_EQ(RoomIndex(Call(&F_RoomNext, {room})), 1);
    EXPECT_EQ(RoomIndex(Call(&F_RoomPrevious, {room})), 2);
    EXPECT_EQ(RoomIndex(Call(&F_RoomNext, {Num(1)})), -1) << "the last room";
    EXPECT_EQ(RoomIndex(Call(&F_RoomPrevious, {Num(2)})), -1) << "the first room";
    ScriptErrorCapture errors;
    EXPECT_EQ(RoomIndex(Call(&F_RoomNext, {Num(7)})), -1);
    EXPECT_NE(errors.LastError().find("invalid reference"), std::string::npos) << errors.LastError();
    Room_Free();
}

TEST_F(GameControlTest, GameEndPrintsOnceAndLaterCallsOnlyChangeTheExitCode)
{
    ConsoleCapture release(&ReleaseConsole);
    Call(&F_GameEnd, {Num(3)});
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_END_GAME);
    EXPECT_EQ(GameEnd_GetExitCode(), 3);
    Call(&F_GameEnd, {Num(4)});
    // Without an argument the exit code stays at 4; the line printed by the first call keeps its
    // 3.
    Call(&F_GameEnd, {});
    EXPECT_EQ(GameEnd_GetExitCode(), 4);
    EXPECT_EQ(release.Lines(), std::vector<std::string>{"###game_end###3\n"});
}

TEST_F(GameControlTest, SchedulerResolutionIsSetThroughTheSystemTimerAndRemoved)
{
    ConsoleCapture debug(&DebugConsole);
    EXPECT_EQ(Call(&F_SchedulerResolutionGet, {}).real, -1.0);
    // The sleep margin follows the resolution but is not raised by it: it becomes the smaller of 2
    // and its former value, and removal must bring the former value back.
    const int32_t margin = g_SleepMargin.load();
    Call(&F_SchedulerResolutionSet, {Num(2)});
    EXPECT_EQ(Call(&F_SchedulerResolutionGet, {}).real, 2.0);
    EXPECT_EQ(g_SleepMargin.load(), std::min(margin, 2));
    Call(&F_SchedulerResolutionSet, {Num(0)});
    EXPECT_EQ(Call(&F_SchedulerResolutionGet, {}).real, -1.0);
    EXPECT_EQ(g_SleepMargin.load(), margin);
    EXPECT_EQ(debug.Lines(), (std::vector<std::string>{"Setting scheduler resolution to 2\n",
                                                      "Unsetting previous scheduler resolution of 2\n"}));
}

std::vector<int64_t> g_sleeps;

TEST_F(GameControlTest, SleepsAreCappedAtThreeSecondsAndLargeCountsDoNotWrap)
{
    static const TimeTestHook hook = {nullptr, [](int64_t microseconds, bool) { g_sleeps.push_back(microseconds); }};
    g_sleeps.clear();
    const TimeTestHook* previous = Time_SetTestHook(&hook);
    Call(&F_Sleep, {Num(5)});
    Call(&F_Sleep, {Num(5000)});
    // The largest int32_t, in milliseconds: times 1000 it needs 64 bits, and a wrapped product
    // could miss the cap. 5 gives 5000 microseconds, 5000 is cut to 3000000, and 0 and -3 do not
    // sleep.
    Call(&F_Sleep, {Num(2147483647)});
    Call(&F_Sleep, {Num(0)});
    Call(&F_Sleep, {Num(-3)});
    Time_SetTestHook(previous);
    EXPECT_EQ(g_sleeps, (std::vector<int64_t>{5000, 3000000, 3000000}));
}

TEST_F(GameControlTest, GameRestartRequestsTheRestartAndTellsTheDebugger)
{
    // Queued as while a debugger link exists, through the program's wiring of the run loop.
    const ScopedHook<bool> queue(&Debug_SetEventQueueOpen, true);
    const RunHooks saved = Run_GetHooks();
    RunHooks hooks = saved;
    hooks.debugGameRestarted = &Debug_OnGameRestarted;
    Run_SetHooks(hooks);
    // Drops events queued earlier, so the one taken below comes from the restart and a second one
    // would show as a duplicate.
    Debug_ClearEvents();
    Call(&F_GameRestart, {});
    Run_SetHooks(saved);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_RESTART);
    int32_t category = -1;
    char text[64] = {};
    ASSERT_TRUE(Debug_TakeEvent(&category, text, sizeof text));
    EXPECT_EQ(std::to_string(category) + " " + text, "2 Game restarted");
    EXPECT_FALSE(Debug_TakeEvent(&category, text, sizeof text)) << "one event per restart";
}

TEST_F(GameControlTest, GameChangeIsAnErrorInALiveWallpaper)
{
    // A reference to the shared loop settings, so the write below stays in force until the saved
    // value returns. The inner scope ends the error capture first.
    RunLoopConfig& config = Run_GetLoopConfig();
    const bool wallpaper = config.wallpaperMode;
    config.wallpaperMode = true;
    {
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        EXPECT_ANY_THROW(Call(&F_GameChange, {RValue_MakeUndefined(), RValue_MakeUndefined()}));
        EXPECT_EQ(errors.LastError(), "Error :: game_change invalid in a Live Wallpaper\n");
    }
    config.wallpaperMode = wallpaper;
}

}  // namespace
