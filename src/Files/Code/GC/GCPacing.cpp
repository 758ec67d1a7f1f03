// Pacing of the collector: slice budgets from the frame, smoothed minimum work and the worker's sleep curve.
#include "Files/Code/GC/GCPacing.h"

#include <algorithm>
#include <atomic>

#include "Files/Code/GC/GCState.h"
#include "Files/Support/Support_Time.h"

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;
// Kept free at the end of a frame for presenting it.
constexpr int64_t kFrameEndReserve = 2000;
// Each object made since the last slice asks for this many mark entries, smoothed with this weight
// per slice: marking then outpaces allocation without reacting to single bursts.
constexpr double kMinimumWorkPerNewObject = 3.0;
constexpr double kMinimumWorkSmoothing = 0.02;
// But never more than this many before the clock is read (about a quarter of a millisecond of
// marking): a burst of allocation would otherwise make a slice of many milliseconds.
constexpr double kMinimumEntriesLimit = 8192.0;
// The thread's sleep: falls to this share of the time left, else approaches the time left by this weight.
constexpr double kThreadSleepShare = 0.7;
constexpr double kThreadSleepApproach = 0.02;

GCClock g_Clock = nullptr;
std::atomic<double> g_GameSpeed{GC_DEFAULT_GAME_SPEED};
int64_t g_FrameStart = 0;
int64_t g_Lateness = 0;
double g_MinimumEntries = 0.0;
int32_t g_PreviousRegistryCount = 0;

}  // namespace

void GC_SetClock(GCClock clock)
{
    g_Clock = clock;
}

int64_t GCPacing_Now()
{
    return g_Clock != nullptr ? g_Clock() : Time_GetMicroseconds();
}

void GC_SetFramePacing(double gameSpeed, int64_t frameStart)
{
    g_GameSpeed.store(gameSpeed, std::memory_order_relaxed);
    g_FrameStart = frameStart;
}

double GCPacing_GetGameSpeed()
{
    return g_GameSpeed.load(std::memory_order_relaxed);
}

int64_t GCPacing_SliceBudget(int64_t now)
{
    int64_t target = GC_GetState().targetFrameTime;
    if (target >= 0) {
        return target;
    }
    int64_t budget = -target;
    double speed = GCPacing_GetGameSpeed();
    if (g_FrameStart > 0 && speed > 0.0 && speed <= kMicrosecondsPerSecond) {
        auto frame = static_cast<int64_t>(kMicrosecondsPerSecond / speed);
        int64_t left = frame - (now - g_FrameStart) - kFrameEndReserve - g_Lateness;
        budget = std::max(budget, left);
    }
    return budget;
}

int64_t GCPacing_SliceCeiling(int64_t sliceStart, int64_t budget)
{
    return sliceStart + std::max(GC_SLICE_CEILING_MICROSECONDS, budget);
}

void GCPacing_NoteSliceEnd(int64_t sliceStart, int64_t budget, int64_t end)
{
    g_Lateness = std::max<int64_t>(0, end - (sliceStart + budget));
}

int64_t GCPacing_MinimumEntries(int32_t registryCount)
{
    int32_t made = std::max(0, registryCount - g_PreviousRegistryCount);
    g_PreviousRegistryCount = registryCount;
    g_MinimumEntries = made * kMinimumWorkPerNewObject * kMinimumWorkSmoothing +
                       (1.0 - kMinimumWorkSmoothing) * g_MinimumEntries;
    return static_cast<int64_t>(std::min(g_MinimumEntries, kMinimumEntriesLimit));
}

void GCPacing_Reset()
{
    g_Lateness = 0;
    g_MinimumEntries = 0.0;
    g_PreviousRegistryCount = 0;
}

int64_t GCPacing_ThreadWait(int64_t now, int64_t previousNow, bool batchPending, double gameSpeed)
{
    // Below 1 (and NaN) counts as 1 frame per second.
    double fps = gameSpeed >= 1.0 ? std::min(gameSpeed, kMicrosecondsPerSecond) : 1.0;
    auto period = static_cast<int64_t>(kMicrosecondsPerSecond) / static_cast<int64_t>(fps);
    int64_t wait = batchPending ? std::min(now - previousNow, period) : period;
    return std::clamp<int64_t>(wait, 0, GC_THREAD_LONGEST_WAIT);
}

int64_t GCPacing_ThreadSleep(int64_t previousSleep, int64_t remaining)
{
    double share = static_cast<double>(remaining) * kThreadSleepShare;
    double sleep = static_cast<double>(previousSleep) > share
                       ? share
                       : static_cast<double>(previousSleep) +
                             static_cast<double>(remaining - previousSleep) * kThreadSleepApproach;
    return sleep > 0.0 ? static_cast<int64_t>(sleep) : 0;
}
