// The main-loop iteration on the test clock: game speed, the wait and its pacing rules, vertical-sync ratios, fps counting and the order of an iteration.
#include "Files/Run/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Sprite/VectorData.h"
#include "RunTestClock.h"

namespace {

// The loop's subsystem rows traced, the present noting whether it is the normal one.
class TracedLoop : public TestStages {
public:
    // Installing in the constructor means that declaring the object is enough to start the trace.
    TracedLoop()
    {
        // The replacement writes its own trace entry, and its text depends on
        // Run_IsNormalPresent() at the moment of the call, so a test can tell the two kinds of
        // present apart.
        Replace("frame presented", [] {
            HookTrace::calls.emplace_back(Run_IsNormalPresent() ? "frame presented normally" : "frame presented");
        });
        Install();
    }
};

// Work each test frame takes on the test clock.
int64_t g_frameWork = 0;
int g_frames = 0;

// Moving the clock by hand makes a frame cost exactly g_frameWork microseconds, so waits can be
// checked as exact numbers.
void TestFrame(uint8_t*)
{
    ++g_frames;
    TestClock::Advance(g_frameWork);
}

class MainLoopTest : public testing::Test {
protected:
    // The reset comes first because the settings after it would otherwise be lost. Tests that loop
    // over cases call RunTest_ResetAll() themselves and must then repeat the override, the running
    // flag and, where it matters, the timing method.
    void SetUp() override
    {
        RunTest_ResetAll();
        g_frameWork = 0;
        g_frames = 0;
        Run_SetFrameOverride(TestFrame);
        Run_SetRunning(true);
        Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    }
    void TearDown() override { RunTest_Finish(); }

    // Iterations until the clock reaches the time (and one more at most).
    static void RunUntil(int64_t microseconds)
    {
        // This ends only if iterations move the clock, by a sleep or by g_frameWork. With neither,
        // it would spin forever.
        while (TestClock::now < microseconds) {
            Run_MainLoopIteration();
        }
    }

    // Adds up the lengths in microseconds; the second member of each pair is the precise flag and
    // is left out.
    static int64_t TotalSleep()
    {
        int64_t total = 0;
        for (const auto& sleep : TestClock::sleeps) {
            total += sleep.first;
        }
        return total;
    }
};

TEST_F(MainLoopTest, GameSpeedAnswersThirtyWithoutSpeedAndTheConfiguredSpeedWhateverTheStep)
{
    EXPECT_EQ(GameSpeed_GetFPS(&g_GameSpeed), 30.0);
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    for (int64_t step : {1000, 50000, 3}) {
        TestClock::Advance(step);
        GameSpeed_Update(&g_GameSpeed);
        EXPECT_EQ(GameSpeed_GetFPS(&g_GameSpeed), 60.0);
    }
    // NaN counts as no speed.
    GameSpeed_SetFPS(&g_GameSpeed, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(GameSpeed_GetFPS(&g_GameSpeed), 30.0);
}

TEST_F(MainLoopTest, WithoutSpeedTheFrameIsPacedAtThirty)
{
    RunUntil(1000000);
    EXPECT_NEAR(g_frames, 30, 1);
    // The frames take no time here, so the wait is the whole period: 1000000 / 30 = 33333.
    EXPECT_EQ(TestClock::sleeps[1].first, 33333);
    EXPECT_TRUE(TestClock::sleeps[1].second);  // precise
}

TEST_F(MainLoopTest, ANonPositiveSpeedIsPacedAtThirtyWhenTheClockStartsLate)
{
    // A real clock is far from 0 at the first frame: the first measured step spans the whole time
    // since the speed was reset.
    constexpr int64_t kProcessAge = 5000000000;
    // Each speed starts from a full reset, so a late clock meets fresh loop state every time.
    for (double speed : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        RunTest_ResetAll();
        Run_SetFrameOverride(TestFrame);
        Run_SetRunning(true);
        Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
        g_frames = 0;
        TestClock::Advance(kProcessAge);
        GameSpeed_SetFPS(&g_GameSpeed, speed);
        RunUntil(kProcessAge + 1000000);
        // The loop was not entered, so the first frame has no wait: one frame more than the pace.
        EXPECT_NEAR(g_frames, 31, 1) << speed;
        ASSERT_FALSE(TestClock::sleeps.empty());
        EXPECT_EQ(TestClock::sleeps.back().first, 33333) << speed;
        EXPECT_EQ(Run_GetClock().targetFPS, 30) << speed;
        EXPECT_EQ(GameSpeed_GetFPS(&g_GameSpeed), 30.0) << speed;
    }
}

TEST_F(MainLoopTest, TimingMethodTwoSleepsNeverAndMeasuresTheRate)
{
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    // With the fixed flag off, GameSpeed_GetFPS answers the measured rate instead of the
    // configured one. Frames of 20000 microseconds with no sleep give 1000000 / 20000 = 50, while
    // the target stays 60.
    GameSpeed_SetFixed(&g_GameSpeed, false);
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SYSTEM;
    TestStages stages;
    stages.Install();
    g_frameWork = 20000;
    RunUntil(200000);
    EXPECT_TRUE(TestClock::sleeps.empty());
    EXPECT_FALSE(HookTrace::Contains("vector-sprite cache pruned"));
    EXPECT_DOUBLE_EQ(GameSpeed_GetFPS(&g_GameSpeed), 50.0);
    EXPECT_EQ(Run_GetClock().targetFPS, 60);
    EXPECT_FALSE(Run_GetClock().targetFixed);
}

TEST_F(MainLoopTest, SyncRatioRoundsToNearestWithHalvesDown)
{
    struct Case {
        float refresh;
        int32_t fps;
        int32_t ratio;
    };
    // 75 / 30 is 2.5 and goes down to 2, 60 / 25 is 2.4 and gives 2, and 60 / 23 is about 2.6 and
    // gives 3. A rate far above the refresh, 60 / 240 = 0.25, gives 0.
    const Case cases[] = {{60.0f, 60, 1}, {60.0f, 30, 2}, {60.0f, 12, 5}, {60.0f, 240, 0}, {75.0f, 30, 2}, {60.0f, 25, 2},
                          {60.0f, 23, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run_SyncRatio(c.refresh, c.fps), c.ratio) << c.refresh << " Hz at " << c.fps;
    }
}

TEST_F(MainLoopTest, VerticalSyncPacesBelowRatioFiveAndTheSleepAbove)
{
    struct Case {
        double speed;
        bool vsync;
        int32_t interval;
        bool sleeps;
    };
    // At speed 12 the ratio reaches 5, so the interval falls back to 1 and the sleep does the
    // pacing. At 240 the ratio is 0, which becomes interval 1 when vertical sync is requested and
    // stays 0 when it is not. Speed 30 gets interval 2 even without the request.
    const Case cases[] = {{60.0, true, 1, false}, {30.0, true, 2, false}, {12.0, true, 1, true},
                          {240.0, true, 1, false}, {240.0, false, 0, false}, {30.0, false, 2, false}};
    for (const Case& c : cases) {
        RunTest_ResetAll();
        Run_SetFrameOverride(TestFrame);
        Run_SetRunning(true);
        Run_GetFrameWait().vsyncRequested = c.vsync;
        GameSpeed_SetFPS(&g_GameSpeed, c.speed);
        TestClock::Advance(1000);
        Run_MainLoopIteration();
        Run_MainLoopIteration();
        EXPECT_EQ(Run_GetFrameWait().syncInterval, c.interval) << c.speed;
        EXPECT_EQ(TotalSleep() > 0, c.sleeps) << c.speed;
    }
}

TEST_F(MainLoopTest, SyncTimingUnavailableFallsBackToTheSleep)
{
    Run_GetFrameWait().timingMethod = TIMING_METHOD_VSYNC_COUNT;
    Run_GetFrameWait().syncTimingUnavailable = true;
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    Run_MainLoopIteration();
    Run_MainLoopIteration();
    EXPECT_GT(TotalSleep(), 0);
}

TEST_F(MainLoopTest, AnOverrunGivesNoWaitAndTheWaitNeverExceedsASecond)
{
    // The second argument is the time already used. The period at 60 is 16666, so 666 used leaves
    // 16000, and 16666 or more leaves nothing. A negative time would ask for 6000000 at speed 1
    // and is cut to 1000000.
    EXPECT_EQ(Run_FrameWait(60, 20000), 0);
    EXPECT_EQ(Run_FrameWait(60, 16666), 0);
    EXPECT_EQ(Run_FrameWait(60, 666), 16000);
    EXPECT_EQ(Run_FrameWait(1, -5000000), 1000000);

    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    g_frameWork = 40000;
    Run_MainLoopIteration();
    // The wait comes before the frame within an iteration, so the second iteration is the one that
    // sees the 40000 microsecond overrun. Sleeps from the first are dropped so that they don't
    // count.
    TestClock::sleeps.clear();
    Run_MainLoopIteration();
    EXPECT_TRUE(TestClock::sleeps.empty());
}

TEST_F(MainLoopTest, SpeedsBelowOneArePacedAsOneFramePerSecond)
{
    // A value such as 1.0e-300 would truncate to a target of 0 and ask for a practically endless
    // period; the target is held at 1 instead.
    for (double speed : {0.5, 1.0e-300, 0.0001}) {
        RunTest_ResetAll();
        Run_SetFrameOverride(TestFrame);
        Run_SetRunning(true);
        Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
        GameSpeed_SetFPS(&g_GameSpeed, speed);
        Run_MainLoopIteration();
        Run_MainLoopIteration();
        Run_MainLoopIteration();
        EXPECT_EQ(Run_GetClock().targetFPS, 1);
        ASSERT_FALSE(TestClock::sleeps.empty());
        for (const auto& sleep : TestClock::sleeps) {
            EXPECT_LE(sleep.first, 1000000);
        }
    }
}

TEST_F(MainLoopTest, AnOccludedWallpaperSkipsFramesAndSleepsAtLeastOneFramePerSecondApart)
{
    Run_GetLoopConfig().wallpaperMode = true;
    TestStages stages;
    stages.Install();
    RunHooks hooks{};
    hooks.wallpaperIsOccluded = [] { return true; };
    Run_SetHooks(hooks);
    // Speed 0.5 would mean two seconds a frame, yet the sleep checked below is 1000000, one
    // second.
    GameSpeed_SetFPS(&g_GameSpeed, 0.5);
    for (int i = 0; i < 60; ++i) {
        Run_MainLoopIteration();
    }
    // The test on the 60th iteration finds the window hidden: that frame is skipped with audio ticking.
    EXPECT_EQ(g_frames, 59);
    EXPECT_FALSE(TestClock::sleeps.back().second);
    EXPECT_EQ(TestClock::sleeps.back().first, 1000000);
    const int ticks = HookTrace::Count("audio tick");
    // Once found hidden, the window keeps every one of these iterations from running a frame,
    // while the audio still ticks once in each.
    for (int i = 0; i < 10; ++i) {
        Run_MainLoopIteration();
    }
    EXPECT_EQ(g_frames, 59);
    EXPECT_EQ(HookTrace::Count("audio tick"), ticks + 10);
}

TEST_F(MainLoopTest, FramesPerSecondChangeOnlyWhenTheWholeSecondChanges)
{
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    g_frameWork = 1000;
    // The clock is still within its first whole second, so no count has been published yet.
    RunUntil(990000);
    EXPECT_EQ(Run_GetClock().fps, 0);
    RunUntil(2500000);
    EXPECT_NEAR(Run_GetClock().fps, 60, 1);
    EXPECT_EQ(Run_GetClock().frameNumber, static_cast<uint64_t>(g_frames));
    EXPECT_EQ(Run_GetClock().frameCount, static_cast<uint64_t>(g_frames));
}

TEST_F(MainLoopTest, DeltaTimeCountsFromEnteringTheLoopAndWorkTimeToThePresent)
{
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    g_frameWork = 4000;
    TestClock::Advance(500);
    // Setting the last frame time to 500 by hand stands in for entering the loop; without it the
    // first delta would count from an earlier time.
    Run_GetClock().lastFrameTime = TestClock::now;
    Run_MainLoopIteration();
    EXPECT_EQ(Run_GetClock().deltaTime, TestClock::now - 500);
    // The work time holds the frame's 4000 microseconds alone, while the delta also includes the
    // wait.
    EXPECT_EQ(Run_GetClock().workTime, 4000);
    const int64_t end = TestClock::now;
    Run_MainLoopIteration();
    EXPECT_EQ(Run_GetClock().deltaTime, TestClock::now - end);
}

TEST_F(MainLoopTest, AnIterationRunsItsStepsInOrder)
{
    TracedLoop stages;
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    Run_MainLoopIteration();
    // The prune is part of the wait, which is why it stands before the audio tick and the frame.
    const std::vector<std::string> expected = {
        "profiler frame start", "vector-sprite cache pruned", "audio tick", "display frame started",
        "profiled work begins", "profiled work ends", "virtual keys drawn", "frame presented normally",
        "profiler frame end", "debugger service"};
    EXPECT_EQ(HookTrace::calls, expected);
}

TEST_F(MainLoopTest, TheWaitPrunesTheVectorCacheByAgeOnTheLoopsFrameCount)
{
    // The entries as the program installs them: pruned in the wait, aged by the loop's frame count.
    TestStages stages(TestStages::Subsystems::Left);
    stages.Keep(VectorCache_PruneFrame).Install();
    // Entries left by earlier tests would upset the counts of 1 and 0 below.
    VectorCache_DropAll(true);
    VectorCache_SetClock([] { return Run_GetClock().frameNumber; });
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    VectorShape shape;
    const int32_t none[4] = {};
    const VectorCacheKeyValues key = VectorCache_MakeKey(none, none, false);
    VectorCache_Find(shape, key, 0.0f);
    VectorCache_Insert(shape, key, 0.0f, nullptr, 3, 48);  // used in frame 0
    const uint64_t age = static_cast<uint64_t>(VectorCache_Settings().pruneAge);
    // The prune in an iteration's wait runs before that iteration's frame is counted. When the
    // number reaches the age, the last prune saw one less, so the entry survives until the next
    // iteration.
    while (Run_GetClock().frameNumber < age) {
        Run_MainLoopIteration();
    }
    EXPECT_EQ(VectorCache_EntryCount(), 1);
    EXPECT_EQ(VectorCache_GetOldestEntryAge(), static_cast<int64_t>(age));
    Run_MainLoopIteration();  // the wait of frame 1800: unused for the whole age
    EXPECT_EQ(VectorCache_EntryCount(), 0);
    EXPECT_EQ(VectorCache_Settings().used, 0);
    VectorCache_ReleaseShape(shape);
    // The cache would otherwise go on reading the loop's frame number after this test.
    VectorCache_SetClock(nullptr);
}

TEST_F(MainLoopTest, AStoppedGameRunsTheWaitButNoFrame)
{
    TestStages stages;
    stages.Install();
    // Stopping skips the audio tick and the frame, but the wait and the end of the profiler frame
    // still run in both iterations.
    Run_SetRunning(false);
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    Run_MainLoopIteration();
    Run_MainLoopIteration();
    EXPECT_EQ(g_frames, 0);
    EXPECT_FALSE(TestClock::sleeps.empty());
    EXPECT_FALSE(HookTrace::Contains("audio tick"));
    EXPECT_EQ(HookTrace::Count("profiler frame end"), 2);
}

TEST_F(MainLoopTest, APendingEndStopsTheGameAfterTheFrameAndAGameChangeTurnsAnyCodeIntoStop)
{
    {
        TracedLoop stages;
        // The pending end is acted on after the present, so this last frame is still shown, but
        // the iteration ends before the debugger service.
        Run_SetPendingRoom(ROOM_PENDING_END_GAME);
        Run_MainLoopIteration();
        EXPECT_FALSE(Run_IsRunning());
        EXPECT_TRUE(HookTrace::Contains("frame presented normally"));
        EXPECT_FALSE(HookTrace::Contains("debugger service"));
    }

    RunTest_ResetAll();
    Run_SetFrameOverride(TestFrame);
    Run_SetRunning(true);
    TestStages stages;
    // A false answer from this row means that a game change is requested. The pending room 3 is
    // then replaced by ROOM_PENDING_STOP and the game stops.
    stages.Replace("no game change requested", [] { return false; }).Install();
    Run_SetPendingRoom(3);
    Run_MainLoopIteration();
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP);
    EXPECT_FALSE(Run_IsRunning());
}

TEST_F(MainLoopTest, TheDisplayResetCountdownAppliesTheSizeThenResetsOnce)
{
    static int sizes = 0;
    static int resets = 0;
    // Statics keep their values when the test is repeated in one process, so they are cleared
    // here.
    sizes = 0;
    resets = 0;
    TestStages stages(TestStages::Subsystems::Left);
    stages.Replace("window size applied", [] { ++sizes; }).Replace("display reset", [] { ++resets; }).Install();
    // From 3, two iterations apply the size and the third resets the display. The last two of the
    // five find the countdown at 0 and do neither.
    Run_GetFrameWait().displayResetCountdown = 3;
    for (int i = 0; i < 5; ++i) {
        Run_MainLoopIteration();
    }
    EXPECT_EQ(sizes, 2);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Run_GetFrameWait().displayResetCountdown, 0);
}

}  // namespace

namespace {

TEST_F(MainLoopTest, AnExpectedDebuggerHoldsTheGameWhileClocksAndTheWaitRun)
{
    TestStages stages;
    stages.Install();
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);
    // The expectation is set before the loop is entered, and the hold is checked right after
    // entering.
    Run_SetDebuggerExpected(true);
    Run_EnterMainLoop();
    EXPECT_TRUE(Run_IsHeldForDebugger());
    Run_MainLoopIteration();
    Run_MainLoopIteration();
    EXPECT_EQ(g_frames, 0);
    // The service keeps running while the game is held, as do the audio tick and the wait; only
    // the frame and its display start are left out.
    EXPECT_EQ(HookTrace::Count("debugger service"), 2);
    EXPECT_EQ(HookTrace::Count("audio tick"), 2);
    EXPECT_FALSE(HookTrace::Contains("display frame started"));
    EXPECT_FALSE(TestClock::sleeps.empty());
    Run_SetDebuggerExpected(false);
}

}  // namespace
