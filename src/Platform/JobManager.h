// JobManager: the process's job queues (threaded workers and the main thread's share) and the task tokens that group jobs.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/CHashMap.h"
#include "Platform/CHashMapKeys.h"
#include "Platform/JobWorker.h"
#include "Platform/Mutex.h"

// Token table buckets at the start; it grows as the map does.
constexpr int kJobManagerTokenBuckets = 8;
// Workers looked at per submission: enough to find an idle one, few enough to keep submitting cheap.
constexpr int32_t kJobManagerMaxCandidates = 8;
// Processors left to the main thread and the rest of the system.
constexpr int32_t kJobManagerReservedProcessors = 2;
// A worker's thread ends after this long without work, so threads exist only while work does.
constexpr int64_t kJobWorkerIdleLimitMicroseconds = 10000000;
// Longest token error text (the format plus two numbers).
constexpr int kJobTokenErrorBytes = 160;

// A token error found under the manager's mutex, reported once every lock is let go.
struct JobTokenError {
    char text[kJobTokenErrorBytes] = {};
};

class JobManager {
public:
    JobManager();
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Creates the workers for this machine's logical processors; no thread starts here.
    void Init();
    // The same for a given processor count.
    void Init(int32_t processorCount);

    // Queues a job (token -1 for none; dependencies may be null) and returns its id, or -1 for a
    // null function.
    int64_t SubmitJob(JobFunction function, void* argument, int32_t token, const int32_t* dependencies,
                      int32_t dependencyCount, bool runOnMainThread);

    int32_t CreateTaskToken();
    // Drops a reference; errors are reported after the mutex is let go.
    void ReleaseTaskToken(int32_t token);
    // Adds a reference; a missing token leaves its message in error.
    void AcquireTaskToken(int32_t token, JobTokenError* error);
    // True when any of the tokens still exists.
    bool AnyTokenLive(const int32_t* tokens, int32_t count);

    // Runs main-thread jobs within the budget (always one step) and returns the microseconds left of it.
    int64_t UpdateMainThread(int64_t budgetMicroseconds);

    int32_t GetWorkerCount() const { return m_workerCount; }
    JobWorker* GetWorker(int32_t index) { return m_workers[index]; }
    JobWorker* GetMainThreadWorker() { return m_mainThreadWorker; }
    // Tests: the next token to hand out (to reach the wrap).
    void SetNextTokenForTests(int32_t token) { m_nextToken.store(token); }

private:
    void DestroyWorkers();
    JobWorker* ChooseWorker(bool runOnMainThread);

    JobWorker** m_workers = nullptr;
    int32_t m_workerCount = 0;
    JobWorker* m_mainThreadWorker = nullptr;
    std::atomic<int32_t> m_nextToken{0};
    CHashMap<int, int, CHashMapIntKeys> m_tokens{kJobManagerTokenBuckets};
    Mutex m_mutex{"JobManager"};
    // Which threaded worker the main thread looks at for an ended thread on its next share.
    int32_t m_reclaimTurn = 0;
};

// Threaded workers for a processor count: processors - 2, at least 1.
int32_t JobManager_WorkerCountFor(int32_t processorCount);

// The placement rule over the candidates' pending counts and states: the first idle one with an
// empty queue, else the first with the fewest pending. Returns a position in the arrays.
int32_t JobManager_PickCandidate(const int32_t* pending, const int32_t* states, int32_t count);

// The process's manager: made by start-up, never torn down.
JobManager* JobManager_Get();
void JobManager_Create();
// The frame wait's call: UpdateMainThread of the process's manager (the whole budget back without one).
int64_t JobManager_UpdateMainThread(int64_t budgetMicroseconds);

// How token errors reach the player on the main thread (the script error routine, installed at
// start-up); without one they go to the error console. Off the main thread they are queued and
// printed on the error console by the main thread's next share.
using JobManagerErrorRoutine = void (*)(const char* text);
void JobManager_SetErrorRoutine(JobManagerErrorRoutine routine);
void JobManager_ReportTokenError(const JobTokenError& error);

// The idle limit of worker threads; tests shorten it (0 or less restores the default).
int64_t JobManager_GetIdleLimit();
void JobManager_SetIdleLimitForTests(int64_t microseconds);
