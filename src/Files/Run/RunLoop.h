// The main-loop iteration: the run-loop clock, the frame wait and its pacing rules, fps counting and the frame lock.
#pragma once

#include <cstdint>

class Mutex;

// Frame-wait timing methods (display_set_timing_method).
constexpr int32_t TIMING_METHOD_SLEEP = 0;
constexpr int32_t TIMING_METHOD_VSYNC_COUNT = 1;
constexpr int32_t TIMING_METHOD_SYSTEM = 2;
constexpr int32_t TIMING_METHOD_VSYNC_STATS = 3;

// The run-loop clock (microseconds of Time_GetMicroseconds), written only by the main thread.
struct RunClock {
    int64_t lastTick = 0;        // Run_LastTick: the reading at the top of the previous iteration
    int64_t frameStart = 0;      // Run_FrameStart: the reading right after the wait
    int64_t secondStart = 0;     // Run_SecondStart: where the current one-second window began
    int32_t framesThisSecond = 0;  // Run_FramesThisSecond
    int32_t fps = 0;             // Run_FPS: frames of the last whole window (the built-in fps)
    uint64_t frameNumber = 0;    // Run_FrameNumber: frames started since launch
    int64_t lastFrameTime = 0;   // Run_LastFrameTime: the reading at the end of the previous frame
    int64_t deltaTime = 0;       // Run_DeltaTime: the last frame's length (the built-in delta_time)
    uint64_t frameCount = 0;     // Run_FrameCount: frames completed
    int64_t workTime = 0;        // Run_WorkTime: frame start to the start of the present
    int64_t profilerTime = 0;    // Run_ProfilerTime: the profiler's own time in the last frame
    // Published for the display layer: the target speed and whether the wait paces to it.
    int32_t targetFPS = 60;
    bool targetFixed = false;
};

// Frame-wait settings shared with the display layer.
struct RunFrameWait {
    bool waitingEnabled = true;   // cleared while hooked input or the debugger drives the frames
    int32_t timingMethod = TIMING_METHOD_VSYNC_COUNT;
    bool vsyncRequested = true;
    bool syncTimingUnavailable = false;
    int32_t syncInterval = 0;     // the swap interval of the next present
    float refreshRate = 60.0f;    // hertz
    int32_t displayResetCountdown = 0;  // window-size changes set it
};

// What start-up tells the loop: live-wallpaper mode, the header's debugging switch and the
// profile dump of the command line.
struct RunLoopConfig {
    bool wallpaperMode = false;
    bool debuggingDisabled = false;
    const char* profileDumpFile = nullptr;
    int32_t profileDumpSeconds = 0;  // 0: dumped only at the end of the run
};

RunClock& Run_GetClock();
// Frames started since launch (the caches' age clock).
uint64_t Run_GetFrameNumber();
RunFrameWait& Run_GetFrameWait();
RunLoopConfig& Run_GetLoopConfig();

// The running flag: set when the main loop is entered, cleared when the game stops.
bool Run_IsRunning();
void Run_SetRunning(bool running);
// The debugger is expected to connect: the loop holds the game until it does.
void Run_SetDebuggerExpected(bool expected);
bool Run_IsDebuggerExpected();
// Whether the loop is holding the game for the debugger's connection.
bool Run_IsHeldForDebugger();
void Run_SetHeldForDebugger(bool held);
// The frame-open gate of the runner core: true unless the loop holds the game for the debugger.
bool Run_IsFreeOfDebuggerHold();
// Whether the frame ending now is presented the normal way: no room change pending and draw events on.
bool Run_IsNormalPresent();

// The frame lock "g_pBufferMutex": held by the main thread for the whole frame.
Mutex& Run_GetFrameLock();

// The target speed of step 5: fps 60 without a fixed speed; otherwise the game speed truncated,
// at least 1 (slower speeds are paced as one frame per second, NaN as none).
int32_t Run_TargetFPS(double gameSpeed, bool fixed);
// The sleep wait of step 7: the frame budget less the time used, 0 when over budget, at most a second.
int64_t Run_FrameWait(int32_t fps, int64_t used);
// The vertical-sync ratio: refresh rate / fps rounded to the nearest integer, exact halves down.
int32_t Run_SyncRatio(float refreshRate, int32_t fps);
// Vertical syncs of at least this ratio are too slow to pace with; the sleep paces instead.
constexpr int32_t RUN_SYNC_RATIO_LIMIT = 5;

// Primes the clocks, starts the game when it is not running yet, and runs the loop-start rows.
void Run_EnterMainLoop();
// The loop-start row of the runner core: the log of the loop's entry, and the end of the frame before
// the first (the first delta time counts from here).
void Run_AnnounceMainLoop();
// Whether the last occlusion test found the live-wallpaper window hidden (hooked mouse input is
// then not passed on).
bool Run_IsOccluded();
// One main-loop iteration (one frame when the game runs).
void Run_MainLoopIteration();

// Forgets every clock, setting and flag of the loop (tests).
void Run_ResetLoopState();
