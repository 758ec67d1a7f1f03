// Benchmark of frame pacing: 600 frames at speed 60 in an empty room on the real clock with the sleep timing method, against the ideal frame of 16,667 microseconds.
#include <benchmark/benchmark.h>

#include "BenchLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Time.h"

namespace {

constexpr int kFrames = 600;
constexpr double kSpeed = 60.0;
// The anchor: the ideal frame length at speed 60.
constexpr double kIdealMicroseconds = 1000000.0 / kSpeed;
constexpr double kPercentile = 0.99;

std::vector<int64_t> g_frameStarts;
std::vector<int64_t> g_frameEnds;

// The empty room's frame: only its start and end are noted.
void EmptyFrame(uint8_t*)
{
    g_frameStarts.push_back(Run_GetClock().frameStart);
    g_frameEnds.push_back(Time_GetMicroseconds());
}

// A fresh loop (inside the run's BenchLoopScope) whose frames only note their times.
void Prepare()
{
    Time_Init();
    BenchLoop_Reset();
    Run_SetFrameOverride(EmptyFrame);
    Run_SetRunning(true);
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    g_GameSpeed.fixedSpeed = 1;
    GameSpeed_SetFPS(&g_GameSpeed, kSpeed);
    g_frameStarts.clear();
    g_frameEnds.clear();
}

void FramePacingJitter(benchmark::State& state)
{
    BenchLoopScope loop;
    for (auto _ : state) {
        Prepare();
        Run_GetClock().lastTick = Time_GetMicroseconds();
        Run_GetClock().frameStart = Run_GetClock().lastTick;
        for (int i = 0; i <= kFrames; ++i) {
            Run_MainLoopIteration();
        }
    }
    std::vector<double> lengths;
    std::vector<double> deviations;
    double waited = 0.0;
    double spun = 0.0;
    for (size_t i = 1; i < g_frameStarts.size(); ++i) {
        const double length = static_cast<double>(g_frameStarts[i] - g_frameStarts[i - 1]);
        lengths.push_back(length);
        deviations.push_back(std::fabs(length - kIdealMicroseconds));
        // The wait between the end of one frame and the start of the next: the timer sleeps the whole
        // milliseconds above the margin, the rest is spun.
        const int64_t gap = g_frameStarts[i] - g_frameEnds[i - 1];
        waited += static_cast<double>(gap);
        spun += static_cast<double>(gap - Time_PreciseSleepTimerMilliseconds(gap, g_SleepMargin.load()) * 1000);
    }
    double mean = 0.0;
    for (double length : lengths) {
        mean += length;
    }
    mean /= static_cast<double>(lengths.size());
    std::sort(deviations.begin(), deviations.end());
    const double p99 = deviations[static_cast<size_t>(kPercentile * static_cast<double>(deviations.size() - 1))];
    state.counters["mean_us"] = mean;
    state.counters["ideal_us"] = kIdealMicroseconds;
    state.counters["mean_to_ideal"] = mean / kIdealMicroseconds;
    state.counters["p99_dev_us"] = p99;
    state.counters["median_dev_us"] = deviations[deviations.size() / 2];
    state.counters["spin_share"] = waited > 0.0 ? spun / waited : 0.0;
}

BENCHMARK(FramePacingJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
