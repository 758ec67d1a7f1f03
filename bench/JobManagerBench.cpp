// Benchmarks of the job manager against the Windows thread pool: tiny jobs in bulk, submit-to-run latency, an empty main-thread share.
#include "Platform/JobManager.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kTinyJobs = 100000;

struct Counter {
    std::atomic<int> ran{0};
};

// The increment can be relaxed because nothing but the count is passed between threads. It is also
// the job's last use of the counter, which lives on the submitter's stack.
void CountJob(void* argument)
{
    static_cast<Counter*>(argument)->ran.fetch_add(1, std::memory_order_relaxed);
}

void CALLBACK CountCallback(PTP_CALLBACK_INSTANCE, void* argument)
{
    CountJob(argument);
}

// Yields in a loop until at least target jobs have counted themselves. Callers must wait here for
// every job they submitted before their Counter goes out of scope, since the jobs hold a pointer
// to it.
void WaitForCount(const Counter& counter, int target)
{
    while (counter.ran.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

JobManager& Manager()
{
    // Built and initialised once, on first use, then shared by the benchmarks. It is never
    // deleted, so no destructor runs at process exit.
    static JobManager* manager = [] {
        auto* made = new JobManager;
        made->Init();
        return made;
    }();
    return *manager;
}

void BM_JobManager_TinyJobs(benchmark::State& state)
{
    JobManager& jobs = Manager();
    for (auto _ : state) {
        // A fresh counter starts each iteration at zero, so the target is that iteration's jobs
        // alone.
        Counter counter;
        for (int i = 0; i < kTinyJobs; ++i) {
            jobs.SubmitJob(CountJob, &counter, -1, nullptr, 0, false);
        }
        WaitForCount(counter, kTinyJobs);
    }
}
BENCHMARK(BM_JobManager_TinyJobs)->Unit(benchmark::kMillisecond);

void BM_JobManager_TinyJobs_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        Counter counter;
        for (int i = 0; i < kTinyJobs; ++i) {
            TrySubmitThreadpoolCallback(CountCallback, &counter, nullptr);
        }
        WaitForCount(counter, kTinyJobs);
    }
}
BENCHMARK(BM_JobManager_TinyJobs_Anchor)->Unit(benchmark::kMillisecond);

void BM_JobManager_SubmitToRunLatency(benchmark::State& state)
{
    JobManager& jobs = Manager();
    // One job is in flight at a time, so the measured time covers submission, the job's run and
    // this thread noticing the count.
    for (auto _ : state) {
        Counter counter;
        jobs.SubmitJob(CountJob, &counter, -1, nullptr, 0, false);
        WaitForCount(counter, 1);
    }
}
BENCHMARK(BM_JobManager_SubmitToRunLatency)->Unit(benchmark::kMicrosecond);

void BM_JobManager_SubmitToRunLatency_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        Counter counter;
        TrySubmitThreadpoolCallback(CountCallback, &counter, nullptr);
        WaitForCount(counter, 1);
    }
}
BENCHMARK(BM_JobManager_SubmitToRunLatency_Anchor)->Unit(benchmark::kMicrosecond);

void BM_JobManager_UpdateMainThreadEmpty(benchmark::State& state)
{
    JobManager& jobs = Manager();
    for (auto _ : state) {
        benchmark::DoNotOptimize(jobs.UpdateMainThread(0));
    }
}
BENCHMARK(BM_JobManager_UpdateMainThreadEmpty);

}  // namespace
