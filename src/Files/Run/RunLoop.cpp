// The main-loop iteration: clocks, the timed wait with its chores, fps counting and one frame under the frame lock.
#include "Files/Run/RunLoop.h"

#include <cmath>

#include "Files/Code/ScriptHost.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunStages.h"
#include "Files/Run/RunTimeSources.h"
#include "Files/Support/Support_Time.h"
#include "Platform/JobManager.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

namespace {

// Drives the game one iteration at a time: it reads the clock, works out the target speed, waits
// while doing chores, counts the frame and runs it under the frame lock. Run_EnterMainLoop has to
// come first, since it starts the game and primes the readings Run_MainLoopIteration measures
// against. The helpers pass results through one shared state, g_loop: CountFrame sets the frame
// start from which RunLockedFrame takes the work time and the next iteration the time used.
constexpr int64_t kMicrosecondsPerSecond = 1000000;
// Without a fixed speed the display is told to expect this rate.
constexpr int32_t kUnpacedFPS = 60;
// Highest target speed: the wait is counted in whole microseconds.
constexpr int32_t kFastestFPS = 1000000;
// Live-wallpaper occlusion tests: every 10th iteration while hidden (to notice soon that it shows
// again), every 60th while visible (the test walks every top-level window).
constexpr uint64_t kOccludedTestInterval = 10;
constexpr uint64_t kVisibleTestInterval = 60;
// Timing bar of the wait on the debug overlay.
constexpr uint32_t kTimingWaitColour = 0xFF804040;

struct RunLoopState {
    RunClock clock;
    RunFrameWait wait;
    RunLoopConfig config;
    bool running = false;
    bool debuggerExpected = false;
    bool heldForDebugger = false;
    uint64_t wallpaperIterations = 0;
    bool occluded = false;
    Mutex* frameLock = nullptr;
};

RunLoopState g_loop;

// Steps 9 and 10: pacing by vertical syncs, then the chores and the sleep within the wait.
void TimedWait(int64_t wait, bool fixed, int32_t fps)
{
    RunFrameWait& settings = g_loop.wait;
    if ((settings.timingMethod == TIMING_METHOD_VSYNC_COUNT || settings.timingMethod == TIMING_METHOD_VSYNC_STATS) &&
        !settings.syncTimingUnavailable) {
        // Set afresh for each wait, since the code below only raises the interval and a slow
        // speed's value would otherwise stick.
        settings.syncInterval = settings.vsyncRequested ? 1 : 0;
        if (fixed) {
            const int32_t ratio = Run_SyncRatio(settings.refreshRate, fps);
            // At 60 Hz a target of 30 gives ratio 2, so the interval becomes 2 and the sleep is
            // dropped; a target of 12 gives 5 and keeps the sleep.
            if (ratio < RUN_SYNC_RATIO_LIMIT) {
                settings.syncInterval = settings.syncInterval > ratio ? settings.syncInterval : ratio;
                wait = 0;
            }
        }
    }
    RunHook_Call(&RunHooks::timingBarBegin, "TimingWait", kTimingWaitColour);
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_ROOM_SPEED_SYNC);
    // Each step hands back the wait that the next one gets. Queued deletions run only while some
    // is left, but the chore rows run even at 0.
    wait = JobManager_UpdateMainThread(wait);
    if (wait > 0) {
        wait = GC_DeleteQueuedObjects(wait);
    }
    Run_RunStages(Run_GetFrameStages().waitChores);
    Time_Sleep(wait, true);
    RunHook_Call(&RunHooks::timingBarEnd);
}

// Step 12.
void CountFrame()
{
    RunClock& clock = g_loop.clock;
    clock.frameStart = Time_GetMicroseconds();
    clock.secondStart = clock.frameStart < clock.secondStart ? clock.frameStart : clock.secondStart;
    // A window ends where the clock crosses a whole second, not one second after it began: going
    // from 2900000 to 3010000 turns the quotient from 2 to 3, and the crossing frame opens the new
    // count.
    if (clock.frameStart / kMicrosecondsPerSecond > clock.secondStart / kMicrosecondsPerSecond) {
        clock.fps = clock.framesThisSecond;
        clock.framesThisSecond = 0;
        clock.secondStart = clock.frameStart;
    }
    ++clock.framesThisSecond;
    ++clock.frameNumber;
}

// Step 13: true when the frame is skipped because the wallpaper window is hidden.
bool SkipOccludedFrame()
{
    if (!g_loop.config.wallpaperMode) {
        return false;
    }
    ++g_loop.wallpaperIterations;
    const uint64_t interval = g_loop.occluded ? kOccludedTestInterval : kVisibleTestInterval;
    if (g_loop.wallpaperIterations % interval == 0) {
        g_loop.occluded = RunHook_Call(&RunHooks::wallpaperIsOccluded);
    }
    if (!g_loop.occluded) {
        return false;
    }
    Run_RunStages(Run_GetFrameStages().frameSkipped);
    // A fixed speed is assumed here even when the game runs without one, so a speed of 30 sleeps
    // 33333 microseconds. The result is at least 1, which keeps the division below valid.
    const int32_t fps = Run_TargetFPS(GameSpeed_GetFPS(&g_GameSpeed), true);
    Time_Sleep(kMicrosecondsPerSecond / fps, false);
    return true;
}

// Step 17.
void DisplayResetCountdown()
{
    // Counting from 3, two frames run the resize rows and the third runs the reset rows and leaves
    // 0, where nothing more happens.
    int32_t& countdown = g_loop.wait.displayResetCountdown;
    if (countdown > 1) {
        Run_RunStages(Run_GetFrameStages().windowResize);
        --countdown;
    } else if (countdown == 1) {
        Run_RunStages(Run_GetFrameStages().displayReset);
        countdown = 0;
    }
}

// Step 22.
void MeasureDelta()
{
    RunClock& clock = g_loop.clock;
    const int64_t now = Time_GetMicroseconds();
    // Negative means no measurement, so a missing hook or a negative answer falls back to the
    // clock; a measured 0 is kept.
    int64_t measured = -1;
    if (g_loop.wait.timingMethod == TIMING_METHOD_VSYNC_STATS && Run_GetHooks().measuredFrameTime != nullptr) {
        measured = Run_GetHooks().measuredFrameTime();
    }
    clock.deltaTime = measured >= 0 ? measured : now - clock.lastFrameTime;
    // Held, skipped and room-changing frames do not get here, so the next clock-based delta covers
    // their time as well.
    clock.lastFrameTime = now;
    ++clock.frameCount;
}

// Steps 14 to 23, under the frame lock.
void RunLockedFrame()
{
    MutexGuard guard(Run_GetFrameLock());
    const FrameStageTable& stages = Run_GetFrameStages();
    if (!Run_RunStages(stages.frameOpen)) {
        Run_RunStages(stages.frameClose);
        return;
    }
    DisplayResetCountdown();
    Run_RunStages(stages.frameWorkBegin);
    Run_Frame();
    Run_RunStages(stages.frameWorkEnd);
    // Read before the present so that time spent blocked there stays out of the work time.
    const int64_t presentStart = Time_GetMicroseconds();
    if (!Run_RunStages(stages.present)) {
        Run_SetPendingRoom(ROOM_PENDING_STOP);  // another game was requested
    }
    g_loop.clock.workTime = presentStart - g_loop.clock.frameStart;
    if (Run_ProcessRoomChange()) {
        return;
    }
    Run_RunStages(stages.frameClose);
    MeasureDelta();
}

}  // namespace

bool Run_IsOccluded()
{
    return g_loop.occluded;
}

RunClock& Run_GetClock()
{
    return g_loop.clock;
}

uint64_t Run_GetFrameNumber()
{
    return g_loop.clock.frameNumber;
}

RunFrameWait& Run_GetFrameWait()
{
    return g_loop.wait;
}

RunLoopConfig& Run_GetLoopConfig()
{
    return g_loop.config;
}

bool Run_IsRunning()
{
    return g_loop.running;
}

void Run_SetRunning(bool running)
{
    g_loop.running = running;
}

void Run_SetDebuggerExpected(bool expected)
{
    g_loop.debuggerExpected = expected;
}

bool Run_IsDebuggerExpected()
{
    return g_loop.debuggerExpected;
}

bool Run_IsHeldForDebugger()
{
    return g_loop.heldForDebugger;
}

void Run_SetHeldForDebugger(bool held)
{
    g_loop.heldForDebugger = held;
}

bool Run_IsFreeOfDebuggerHold()
{
    return !g_loop.heldForDebugger;
}

bool Run_IsNormalPresent()
{
    return Run_GetPendingRoom() < 0 && Run_GetDrawEventsEnabled();
}

Mutex& Run_GetFrameLock()
{
    if (g_loop.frameLock == nullptr) {
        g_loop.frameLock = new Mutex("g_pBufferMutex");
    }
    return *g_loop.frameLock;
}

int32_t Run_TargetFPS(double gameSpeed, bool fixed)
{
    if (!fixed) {
        return kUnpacedFPS;
    }
    // A speed below 1 (or NaN) would truncate to 0 and divide by zero: one frame per second.
    if (!(gameSpeed >= 1.0)) {
        return 1;
    }
    if (gameSpeed >= static_cast<double>(kFastestFPS)) {
        return kFastestFPS;
    }
    return static_cast<int32_t>(gameSpeed);
}

int64_t Run_FrameWait(int32_t fps, int64_t used)
{
    // For 60 fps with 4000 used, 16666.67 less 4000 is returned as 12666.
    float wait = static_cast<float>(kMicrosecondsPerSecond) / static_cast<float>(fps) - static_cast<float>(used);
    if (!(wait > 0.0f)) {
        return 0;
    }
    if (wait >= static_cast<float>(kMicrosecondsPerSecond)) {
        return kMicrosecondsPerSecond;
    }
    return static_cast<int64_t>(wait);
}

int32_t Run_SyncRatio(float refreshRate, int32_t fps)
{
    const float ratio = refreshRate / static_cast<float>(fps);
    const float whole = std::floor(ratio);
    // 144 Hz at 60 fps is 2.4 and gives 2; 60 Hz at 16 fps is 3.75 and gives 4.
    return static_cast<int32_t>(ratio - whole > 0.5f ? whole + 1.0f : whole);
}

void Run_EnterMainLoop()
{
    if (!g_loop.running) {
        // Set before Run_Start so the start code already sees a running game, and a stop it asks
        // for is not overwritten.
        g_loop.running = true;
        Run_Start(false);
    }
    g_loop.heldForDebugger = false;
    RunClock& clock = g_loop.clock;
    // Primed after Run_Start, so the time start-up took counts neither against the first wait nor
    // in the fps window.
    clock.frameStart = Time_GetMicroseconds();
    clock.secondStart = clock.frameStart;
    clock.fps = 0;
    clock.framesThisSecond = 0;
    Run_RunStages(Run_GetFrameStages().loopStart);
    if (g_loop.debuggerExpected) {
        g_loop.heldForDebugger = true;
        ReleaseConsole->Output("...Waiting for debugger to connect...\n");
    }
}

void Run_AnnounceMainLoop()
{
    ReleaseConsole->Output("**********************************.\n");
    ReleaseConsole->Output("Entering main loop.\n");
    ReleaseConsole->Output("**********************************.\n");
    g_loop.clock.lastFrameTime = Time_GetMicroseconds();
}

void Run_MainLoopIteration()
{
    Nursery_Reset();
    Run_RunStages(Run_GetFrameStages().iterationStart);
    RunClock& clock = g_loop.clock;
    const int64_t now = Time_GetMicroseconds();
    const int64_t elapsed = now - clock.lastTick;
    clock.lastTick = now;
    // If the clock went back, the start follows it, so the used time cannot be negative before the
    // profiler's share comes off.
    clock.frameStart = now < clock.frameStart ? now : clock.frameStart;
    Run_TickRealTimeRoots(elapsed);
    GameSpeed_Update(&g_GameSpeed);

    const bool fixed = g_GameSpeed.fixedSpeed != 0;
    const int32_t fps = Run_TargetFPS(GameSpeed_GetFPS(&g_GameSpeed), fixed);
    clock.targetFPS = fps;
    clock.targetFixed = fixed;
    int64_t used = clock.lastTick - clock.frameStart;
    if (g_ProfilerActive) {
        // The profiler's own cost is not charged to the frame: 5000 used with 2000 of profiling
        // counts as 3000.
        used -= clock.profilerTime;
    }
    const int64_t wait = fixed ? Run_FrameWait(fps, used) : 0;
    // Skipping the wait skips its chores too; an unpaced game still goes through it with a wait of
    // 0.
    if (g_loop.wait.waitingEnabled && g_loop.wait.timingMethod != TIMING_METHOD_SYSTEM) {
        TimedWait(wait, fixed, fps);
    }
    // Work done during the wait may have stopped the game, so the flag is tested only now, before
    // a frame is counted.
    if (!g_loop.running) {
        Run_RunStages(Run_GetFrameStages().iterationStopped);
        return;
    }
    CountFrame();
    if (SkipOccludedFrame()) {
        return;
    }
    RunLockedFrame();
}

void Run_ResetLoopState()
{
    // The lock outlives the reset because references from Run_GetFrameLock may still be in use;
    // the other members go back to their defaults in place.
    Mutex* lock = g_loop.frameLock;
    g_loop = RunLoopState{};
    g_loop.frameLock = lock;
}
