// JobManager: worker placement, task tokens with their deferred error reports, and the main thread's share of the frame.
#include "Platform/JobManager.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "Files/Support/MainThread.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Token errors raised off the main thread wait here for the main thread's next share.
constexpr size_t kJobQueuedErrorLimit = 64;

// State shared by the free functions in this file. Worker threads reach the error queue through
// queuedErrorsMutex; idleLimit is atomic because they read it in their idle steps without a lock.
struct JobManagerGlobals {
    JobManager* manager = nullptr;
    JobManagerErrorRoutine errorRoutine = nullptr;
    std::atomic<int64_t> idleLimit{kJobWorkerIdleLimitMicroseconds};
    Mutex queuedErrorsMutex{"JobManagerErrors"};
    std::vector<std::string> queuedErrors;
    int32_t droppedErrors = 0;
};

// The function-local static is built on first use, and the language makes that first use
// thread-safe, so callers need no set-up beforehand.
JobManagerGlobals& Globals()
{
    static JobManagerGlobals globals;
    return globals;
}

// The text is copied because the caller's JobTokenError lives on its stack. Once 64 texts wait,
// further ones are only counted: 70 errors between two main-thread shares leave 64 texts and a
// dropped count of 6.
void QueueThreadError(const char* text)
{
    JobManagerGlobals& globals = Globals();
    MutexGuard guard(globals.queuedErrorsMutex);
    if (globals.queuedErrors.size() < kJobQueuedErrorLimit) {
        globals.queuedErrors.emplace_back(text);
    } else {
        ++globals.droppedErrors;
    }
}

void PrintQueuedErrors()
{
    JobManagerGlobals& globals = Globals();
    std::vector<std::string> errors;
    int32_t dropped = 0;
    {
        // The list and the count are taken together under the lock and printed after it, so a
        // worker reporting an error does not wait for console output.
        MutexGuard guard(globals.queuedErrorsMutex);
        errors.swap(globals.queuedErrors);
        dropped = globals.droppedErrors;
        globals.droppedErrors = 0;
    }
    for (const std::string& text : errors) {
        ErrorConsole->Output("%s", text.c_str());
    }
    if (dropped > 0) {
        ErrorConsole->Output("JobManager: %d more token errors\n", static_cast<int>(dropped));
    }
}

}  // namespace

// 8 processors give 6 workers; 1 or 2 processors would give -1 or 0 and are raised to 1.
int32_t JobManager_WorkerCountFor(int32_t processorCount)
{
    const int32_t count = processorCount - kJobManagerReservedProcessors;
    return count < 1 ? 1 : count;
}

// An empty queue alone does not end the search, since a worker takes a job off its queue before
// running it. With pending {2, 0, 1} and no candidate both idle and empty, the result is 1; on a
// tie the strict comparison keeps the earlier position.
int32_t JobManager_PickCandidate(const int32_t* pending, const int32_t* states, int32_t count)
{
    int32_t best = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (pending[i] == 0 && states[i] == JOB_WORKER_IDLE) {
            return i;
        }
        if (pending[i] < pending[best]) {
            best = i;
        }
    }
    return best;
}

JobManager::JobManager() = default;

JobManager::~JobManager()
{
    // The threads must be joined here, while the token table and its mutex still exist, because
    // jobs use both when they finish.
    DestroyWorkers();
}

void JobManager::DestroyWorkers()
{
    for (int32_t i = 0; i < m_workerCount; ++i) {
        delete m_workers[i];
    }
    delete[] m_workers;
    // The cleared pointers and zero count let a second call do nothing and make SubmitJob refuse
    // jobs until the next Init.
    m_workers = nullptr;
    m_workerCount = 0;
    delete m_mainThreadWorker;
    m_mainThreadWorker = nullptr;
}

void JobManager::Init()
{
    Init(Thread::GetProcessorCount());
}

void JobManager::Init(int32_t processorCount)
{
    // On a repeated Init the old workers go first: their threads are joined and jobs still queued
    // are freed without running.
    DestroyWorkers();
    m_workerCount = JobManager_WorkerCountFor(processorCount);
    m_workers = new JobWorker*[static_cast<size_t>(m_workerCount)];
    for (int32_t i = 0; i < m_workerCount; ++i) {
        m_workers[i] = new JobWorker(this, i, true);
    }
    m_mainThreadWorker = new JobWorker(this, -1, false);
    MutexGuard guard(m_mutex);
    m_nextToken.store(0);
    m_tokens.Reset();
}

JobWorker* JobManager::ChooseWorker(bool runOnMainThread)
{
    if (m_workerCount == 0 || runOnMainThread) {
        return m_mainThreadWorker;
    }
    const int32_t candidates = m_workerCount < kJobManagerMaxCandidates ? m_workerCount : kJobManagerMaxCandidates;
    JobWorker* chosen[kJobManagerMaxCandidates];
    int32_t pending[kJobManagerMaxCandidates];
    int32_t states[kJobManagerMaxCandidates];
    for (int32_t i = 0; i < candidates; ++i) {
        // Up to 8 workers are all looked at in order. With 20, eight random picks are made, and
        // the same worker may be picked twice.
        const int32_t index = candidates == m_workerCount ? i : std::rand() % m_workerCount;
        chosen[i] = m_workers[index];
        // Count and state are read without the worker's locks and may be stale when the choice is
        // made. That affects placement only, as AddJob looks at the state again under the locks.
        pending[i] = chosen[i]->GetPendingCount();
        states[i] = chosen[i]->GetState();
    }
    return chosen[JobManager_PickCandidate(pending, states, candidates)];
}

int64_t JobManager::SubmitJob(JobFunction function, void* argument, int32_t token, const int32_t* dependencies,
                              int32_t dependencyCount, bool runOnMainThread)
{
    if (function == nullptr || m_mainThreadWorker == nullptr) {
        return -1;
    }
    return ChooseWorker(runOnMainThread)->AddJob(function, argument, token, dependencies, dependencyCount);
}

int32_t JobManager::CreateTaskToken()
{
    MutexGuard guard(m_mutex);
    for (;;) {
        const int32_t token = m_nextToken.fetch_add(1);
        // Atomic addition wraps: at 2147483647 that value is still handed out, the counter turns
        // negative and is put back to 0 for the next call.
        if (m_nextToken.load() < 0) {
            m_nextToken.store(0);
        }
        // After a wrap the counter may come back to a token still in use: that one is skipped.
        if (token >= 0 && !m_tokens.Contains(token)) {
            // The count of 1 is the creator's own reference, so the token stays live until the
            // creator has released it as well as the jobs.
            m_tokens.Insert(token, 1);
            return token;
        }
    }
}

void JobManager::AcquireTaskToken(int32_t token, JobTokenError* error)
{
    MutexGuard guard(m_mutex);
    int* count = m_tokens.Find(token);
    if (count == nullptr) {
        std::snprintf(error->text, sizeof error->text, "JobManager::AcquireTaskToken() - token %d doesn't exist\n",
                      static_cast<int>(token));
        return;
    }
    ++*count;
}

// A token is live while it is in the table, so the last release removes it. No worker is woken by
// that: those with jobs depending on the token notice at their next scan.
void JobManager::ReleaseTaskToken(int32_t token)
{
    JobTokenError error;
    {
        MutexGuard guard(m_mutex);
        int* count = m_tokens.Find(token);
        if (count == nullptr) {
            std::snprintf(error.text, sizeof error.text, "JobManager::ReleaseTaskToken() - token %d doesn't exist\n",
                          static_cast<int>(token));
        } else if (*count == 1) {
            m_tokens.Remove(token);
        } else if (*count > 1) {
            --*count;
        } else {
            std::snprintf(error.text, sizeof error.text,
                          "JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an "
                          "acquire?\n",
                          static_cast<int>(token), *count - 1);
        }
    }
    JobManager_ReportTokenError(error);
}

bool JobManager::AnyTokenLive(const int32_t* tokens, int32_t count)
{
    // Workers call this while holding their own mutex, so code that holds the manager's mutex must
    // not take a worker's lock, or the two could deadlock.
    MutexGuard guard(m_mutex);
    for (int32_t i = 0; i < count; ++i) {
        if (m_tokens.Contains(tokens[i])) {
            return true;
        }
    }
    return false;
}

int64_t JobManager::UpdateMainThread(int64_t budgetMicroseconds)
{
    // The deadline is set before the queued errors are printed, so printing counts against the
    // budget.
    const int64_t deadline = Time_GetMicroseconds() + budgetMicroseconds;
    PrintQueuedErrors();
    if (m_mainThreadWorker != nullptr && m_mainThreadWorker->GetPendingCount() > 0) {
        // Testing after the step runs one even with a budget of 0. Jobs that queue further
        // main-thread jobs have them served by the same loop while time is left.
        do {
            m_mainThreadWorker->Update();
        } while (m_mainThreadWorker->GetPendingCount() > 0 && Time_GetMicroseconds() < deadline);
    }
    if (m_workerCount > 0) {
        // One worker per call, in turn (a call per frame).
        m_reclaimTurn = (m_reclaimTurn + 1) % m_workerCount;
        // The turn is reduced by the current worker count, so it stays in range even after an Init
        // that made fewer workers.
        m_workers[m_reclaimTurn]->ReclaimExitedThread();
    }
    const int64_t left = deadline - Time_GetMicroseconds();
    return left > 0 ? left : 0;
}

JobManager* JobManager_Get()
{
    return Globals().manager;
}

void JobManager_Create()
{
    JobManagerGlobals& globals = Globals();
    // This test takes no lock, so the first call has to finish before other threads use the
    // manager.
    if (globals.manager == nullptr) {
        globals.manager = new JobManager;
        globals.manager->Init();
    }
}

int64_t JobManager_UpdateMainThread(int64_t budgetMicroseconds)
{
    JobManager* manager = Globals().manager;
    return manager == nullptr ? budgetMicroseconds : manager->UpdateMainThread(budgetMicroseconds);
}

void JobManager_SetErrorRoutine(JobManagerErrorRoutine routine)
{
    Globals().errorRoutine = routine;
}

void JobManager_ReportTokenError(const JobTokenError& error)
{
    // Empty text means no error, which lets callers pass their JobTokenError on without checking
    // it first.
    if (error.text[0] == '\0') {
        return;
    }
    if (!Runner_IsMainThread()) {
        QueueThreadError(error.text);
        return;
    }
    JobManagerErrorRoutine routine = Globals().errorRoutine;
    if (routine != nullptr) {
        routine(error.text);
    } else {
        ErrorConsole->Output("%s", error.text);
    }
}

int64_t JobManager_GetIdleLimit()
{
    return Globals().idleLimit.load();
}

void JobManager_SetIdleLimitForTests(int64_t microseconds)
{
    Globals().idleLimit.store(microseconds > 0 ? microseconds : kJobWorkerIdleLimitMicroseconds);
}
