// Tests of JobManager: worker count and placement rules, ring growth, budgets, dependencies, token errors, thread ends and restarts.
#include "Platform/JobManager.h"

#include "Files/Support/MainThread.h"
#include "Platform/Console.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Far beyond any expected wait on a loaded machine, so only a lost job reaches it.
constexpr int64_t kGenerousWaitMicroseconds = 20000000;
// A short idle limit, so worker threads end and restart many times within a test.
constexpr int64_t kShortIdleLimitMicroseconds = 20000;
// A budget far longer than any test's main-thread jobs.
constexpr int64_t kLongBudgetMicroseconds = 1000000;
// 3 processors give exactly one threaded worker.
constexpr int32_t kOneWorkerProcessors = 3;

bool WaitFor(const std::function<bool()>& done)
{
    for (int64_t waited = 0; waited < kGenerousWaitMicroseconds; waited += 1000) {
        if (done()) {
            return true;
        }
        Thread::Sleep(1);
    }
    return done();
}

// Records the order in which jobs ran.
struct Trace {
    std::mutex lock;
    std::vector<int> order;
    void Add(int value)
    {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(value);
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return order.size();
    }
};

struct TraceJob {
    Trace* trace;
    int value;
};

void RecordJob(void* argument)
{
    auto* job = static_cast<TraceJob*>(argument);
    job->trace->Add(job->value);
}

// Captures the error console and the error routine for one test.
struct ErrorCapture : tagIConsole {
    std::mutex lock;
    std::vector<std::string> console;
    tagIConsole* previous = nullptr;
    static std::vector<std::string>* s_routine;

    void Output(const char* format, ...) override
    {
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(lock);
        console.emplace_back(text);
    }
};
std::vector<std::string>* ErrorCapture::s_routine = nullptr;

class JobManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Runner_MarkMainThread();
        capture.previous = ErrorConsole;
        ErrorConsole = &capture;
        ErrorCapture::s_routine = &routineErrors;
        JobManager_SetErrorRoutine([](const char* text) { ErrorCapture::s_routine->emplace_back(text); });
    }
    void TearDown() override
    {
        manager.reset();
        JobManager_SetErrorRoutine(nullptr);
        JobManager_SetIdleLimitForTests(0);
        ErrorConsole = capture.previous;
    }
    JobManager& Make(int32_t processors)
    {
        manager = std::make_unique<JobManager>();
        manager->Init(processors);
        return *manager;
    }

    ErrorCapture capture;
    std::vector<std::string> routineErrors;
    std::unique_ptr<JobManager> manager;
};

TEST(JobManagerRules, WorkerCountLeavesTwoProcessorsAndKeepsOne)
{
    const struct {
        int32_t processors;
        int32_t workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {16, 14}};
    for (const auto& c : cases) {
        EXPECT_EQ(JobManager_WorkerCountFor(c.processors), c.workers) << c.processors;
    }
}

TEST(JobManagerRules, PlacementPrefersIdleEmptyThenFewestFirstSeen)
{
    constexpr int32_t R = JOB_WORKER_RUNNING, I = JOB_WORKER_IDLE, N = JOB_WORKER_NO_THREAD;
    const struct {
        std::vector<int32_t> pending;
        std::vector<int32_t> states;
        int32_t chosen;
    } cases[] = {
        {{2, 2, 2, 2}, {R, R, R, R}, 0},  // all busy, equal: lowest candidate
        {{3, 1, 1, 2}, {R, R, R, R}, 1},  // fewest, first seen
        {{1, 0, 0, 2}, {R, N, I, R}, 2},  // an idle empty worker beats an empty one without a thread
        {{0, 0}, {N, N}, 0},              // nothing started yet
        {{0, 5, 0}, {I, R, I}, 0},        // first idle empty at once
        {{1, 0}, {I, R}, 1},              // idle but not empty does not count as free
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobManager_PickCandidate(c.pending.data(), c.states.data(), static_cast<int32_t>(c.pending.size())),
                  c.chosen);
    }
}

TEST_F(JobManagerTest, RingGrowsAcrossAWrapKeepingArrivalOrder)
{
    JobManager& jobs = Make(kOneWorkerProcessors);
    JobWorker* worker = jobs.GetMainThreadWorker();
    Trace trace;
    std::vector<TraceJob> records;
    records.reserve(40);
    // Move head and tail to slot 5 so the next jobs wrap round the end of the 8-slot ring.
    for (int i = 0; i < 5; ++i) {
        records.push_back({&trace, -1});
        jobs.SubmitJob(RecordJob, &records.back(), -1, nullptr, 0, true);
        jobs.UpdateMainThread(0);
    }
    ASSERT_EQ(worker->GetPendingCount(), 0);
    const struct {
        int queued;
        int32_t capacity;
    } growth[] = {{7, 8}, {8, 16}, {15, 16}, {16, 32}};
    int queued = 0;
    for (const auto& step : growth) {
        while (queued < step.queued) {
            records.push_back({&trace, queued++});
            jobs.SubmitJob(RecordJob, &records.back(), -1, nullptr, 0, true);
        }
        EXPECT_EQ(worker->GetCapacity(), step.capacity) << step.queued;
    }
    jobs.UpdateMainThread(kLongBudgetMicroseconds);
    std::vector<int> expected(5, -1);
    for (int i = 0; i < queued; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(trace.order, expected);
}

TEST_F(JobManagerTest, BudgetZeroRunsOneStepAndTheRestWaitsForMoreTime)
{
    JobManager& jobs = Make(kOneWorkerProcessors);
    Trace trace;
    TraceJob records[3] = {{&trace, 0}, {&trace, 1}, {&trace, 2}};
    for (TraceJob& record : records) {
        EXPECT_GE(jobs.SubmitJob(RecordJob, &record, -1, nullptr, 0, true), 0);
    }
    EXPECT_EQ(jobs.UpdateMainThread(0), 0);
    EXPECT_EQ(trace.Size(), 1u);
    EXPECT_EQ(jobs.UpdateMainThread(-5), 0);  // a negative budget is none, still one step
    EXPECT_EQ(trace.Size(), 2u);
    const int64_t left = jobs.UpdateMainThread(kLongBudgetMicroseconds);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, kLongBudgetMicroseconds);
    EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(jobs.SubmitJob(nullptr, nullptr, -1, nullptr, 0, true), -1);
}

TEST_F(JobManagerTest, FollowUpQueuedFirstRunsAfterEveryPieceOfItsToken)
{
    for (bool mainThread : {true, false}) {
        JobManager& jobs = Make(kOneWorkerProcessors);
        Trace trace;
        TraceJob followUp{&trace, 99};
        TraceJob pieces[3] = {{&trace, 0}, {&trace, 1}, {&trace, 2}};
        const int32_t token = jobs.CreateTaskToken();
        jobs.SubmitJob(RecordJob, &followUp, -1, &token, 1, mainThread);
        for (TraceJob& piece : pieces) {
            jobs.SubmitJob(RecordJob, &piece, token, nullptr, 0, mainThread);
        }
        if (mainThread) {
            // The blocked follow-up is retried until the budget is spent, so keep it short.
            jobs.UpdateMainThread(kShortIdleLimitMicroseconds);
            EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2}));  // the creator still holds the token
        } else {
            ASSERT_TRUE(WaitFor([&] { return trace.Size() == 3; }));
            Thread::Sleep(5);
            EXPECT_EQ(trace.Size(), 3u);
        }
        jobs.ReleaseTaskToken(token);
        if (mainThread) {
            jobs.UpdateMainThread(kLongBudgetMicroseconds);
        }
        ASSERT_TRUE(WaitFor([&] { return trace.Size() == 4; })) << mainThread;
        EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2, 99})) << mainThread;
        EXPECT_FALSE(jobs.AnyTokenLive(&token, 1));
    }
    EXPECT_TRUE(routineErrors.empty());
}

struct ReleaseRequest {
    JobManager* jobs;
    int32_t token;
    std::atomic<bool> done{false};
};

void ReleaseGivenToken(void* argument)
{
    auto* request = static_cast<ReleaseRequest*>(argument);
    request->jobs->ReleaseTaskToken(request->token);
    request->done = true;
}

TEST_F(JobManagerTest, TokenErrorsGoToTheRoutineOnTheMainThreadAndAreQueuedElsewhere)
{
    JobManager& jobs = Make(kOneWorkerProcessors);
    const int32_t token = jobs.CreateTaskToken();
    jobs.ReleaseTaskToken(token);
    jobs.ReleaseTaskToken(token);  // one release too many: the entry went with the last reference
    ASSERT_EQ(routineErrors.size(), 1u);
    EXPECT_EQ(routineErrors[0], "JobManager::ReleaseTaskToken() - token 0 doesn't exist\n");

    // A missing token on submission is reported once the job is queued; the job still runs and its
    // release reports the token again.
    Trace trace;
    TraceJob record{&trace, 7};
    routineErrors.clear();
    jobs.SubmitJob(RecordJob, &record, 41, nullptr, 0, true);
    ASSERT_EQ(routineErrors.size(), 1u);
    EXPECT_EQ(routineErrors[0], "JobManager::AcquireTaskToken() - token 41 doesn't exist\n");
    jobs.UpdateMainThread(0);
    EXPECT_EQ(trace.order, std::vector<int>{7});
    ASSERT_EQ(routineErrors.size(), 2u);
    EXPECT_EQ(routineErrors[1], "JobManager::ReleaseTaskToken() - token 41 doesn't exist\n");

    // On a worker thread: never the routine; the main thread's next share prints it.
    routineErrors.clear();
    ReleaseRequest missing{&jobs, 55};
    jobs.SubmitJob(ReleaseGivenToken, &missing, -1, nullptr, 0, false);
    ASSERT_TRUE(WaitFor([&] { return missing.done.load(); }));
    EXPECT_TRUE(routineErrors.empty());
    jobs.UpdateMainThread(0);
    std::lock_guard<std::mutex> guard(capture.lock);
    EXPECT_EQ(capture.console, std::vector<std::string>{"JobManager::ReleaseTaskToken() - token 55 doesn't exist\n"});
}

TEST_F(JobManagerTest, TokenCounterWrapsPastLiveTokens)
{
    JobManager& jobs = Make(kOneWorkerProcessors);
    const int32_t first = jobs.CreateTaskToken();
    const int32_t second = jobs.CreateTaskToken();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    jobs.ReleaseTaskToken(second);
    jobs.SetNextTokenForTests(INT32_MAX);
    EXPECT_EQ(jobs.CreateTaskToken(), INT32_MAX);
    EXPECT_EQ(jobs.CreateTaskToken(), 1);  // 0 is still held, 1 was released
    EXPECT_TRUE(jobs.AnyTokenLive(&first, 1));
    EXPECT_TRUE(routineErrors.empty());
}

TEST_F(JobManagerTest, ThreadEndsAfterTheIdleLimitAndTheNextJobRestartsIt)
{
    JobManager_SetIdleLimitForTests(kShortIdleLimitMicroseconds);
    JobManager& jobs = Make(kOneWorkerProcessors);
    JobWorker* worker = jobs.GetWorker(0);
    Trace trace;
    TraceJob records[3] = {{&trace, 0}, {&trace, 1}, {&trace, 2}};
    EXPECT_EQ(worker->GetState(), JOB_WORKER_NO_THREAD);
    jobs.SubmitJob(RecordJob, &records[0], -1, nullptr, 0, false);
    ASSERT_TRUE(WaitFor([&] { return worker->GetState() == JOB_WORKER_EXITED; }));
    EXPECT_EQ(trace.Size(), 1u);
    // The submission that finds the ended thread starts a new one for its own job.
    jobs.SubmitJob(RecordJob, &records[1], -1, nullptr, 0, false);
    ASSERT_TRUE(WaitFor([&] { return trace.Size() == 2; }));
    // Reclaimed by the main thread's share instead, then restarted.
    ASSERT_TRUE(WaitFor([&] { return worker->GetState() == JOB_WORKER_EXITED; }));
    jobs.UpdateMainThread(0);
    EXPECT_EQ(worker->GetState(), JOB_WORKER_NO_THREAD);
    jobs.SubmitJob(RecordJob, &records[2], -1, nullptr, 0, false);
    ASSERT_TRUE(WaitFor([&] { return trace.Size() == 3; }));
    EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2}));
}

struct Flood {
    JobManager* jobs;
    std::atomic<int> ran{0};
    std::atomic<int> submitted{0};
};

void CountJob(void* argument)
{
    static_cast<Flood*>(argument)->ran.fetch_add(1);
}

// Every tenth job queues another from its worker thread.
void CountAndSubmitJob(void* argument)
{
    auto* flood = static_cast<Flood*>(argument);
    flood->submitted.fetch_add(1);
    flood->jobs->SubmitJob(CountJob, flood, -1, nullptr, 0, false);
    flood->ran.fetch_add(1);
}

TEST_F(JobManagerTest, ManySubmittersWhileWorkersTimeOutLoseNoJob)
{
    constexpr int kSubmitters = 4;
    constexpr int kJobsEach = 1500;
    constexpr int kPauseEvery = 100;  // pauses longer than the idle limit let threads end mid-flood
    JobManager_SetIdleLimitForTests(kShortIdleLimitMicroseconds / 4);
    JobManager& jobs = Make(kOneWorkerProcessors + 3);
    Flood flood{&jobs};
    std::vector<std::unique_ptr<Thread>> submitters;
    for (int s = 0; s < kSubmitters; ++s) {
        submitters.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(submitters.back()->Start(
            [](void* argument) {
                auto* f = static_cast<Flood*>(argument);
                for (int i = 1; i <= kJobsEach; ++i) {
                    f->jobs->SubmitJob(i % 10 == 0 ? CountAndSubmitJob : CountJob, f, -1, nullptr, 0, i % 7 == 0);
                    if (i % kPauseEvery == 0) {
                        Thread::Sleep(static_cast<int>(kShortIdleLimitMicroseconds / 1000));
                    }
                }
                return 0;
            },
            &flood, "submitter", Thread::kPriorityNormal));
    }
    const int total = kSubmitters * kJobsEach;
    bool done = WaitFor([&] {
        jobs.UpdateMainThread(1000);
        return flood.ran.load() == total + flood.submitted.load();
    });
    for (auto& submitter : submitters) {
        submitter->Join();
    }
    EXPECT_TRUE(done) << flood.ran.load() << " of " << total + flood.submitted.load();
    EXPECT_TRUE(routineErrors.empty());
}

}  // namespace
