// JobWorker: one queue of the job manager, served by a thread of its own or by the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

class JobManager;

using JobFunction = void (*)(void* argument);

// One submission; made by AddJob, freed after it has run.
struct JobManagerJob {
    int64_t id;
    JobFunction function;
    void* argument;
    int32_t token;  // task token the job holds a reference on, -1 for none
    int32_t* dependencies;
    int32_t dependencyCount;
};

enum JobWorkerState : int32_t {
    JOB_WORKER_NO_THREAD = 0,
    JOB_WORKER_RUNNING = 1,
    JOB_WORKER_IDLE = 2,
    JOB_WORKER_STOPPING = 3,
    JOB_WORKER_EXITED = 4,
};

// Slots of a new ring: a few jobs in flight per worker is the usual load.
constexpr int32_t kJobWorkerInitialCapacity = 8;
// How long a worker whose pending jobs are all blocked waits before scanning again: short against a
// frame, long enough not to spin a core.
constexpr int64_t kJobWorkerRetryMicroseconds = 250;

class JobWorker {
public:
    // The thread record lives as long as the worker: its lock is the one submitters take, so a thread
    // that ends and is restarted never leaves a submitter holding a freed lock.
    JobWorker(JobManager* manager, int32_t index, bool threaded);
    // Stops and joins the thread and frees the jobs still queued (tests; the process's manager stays).
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Queues a job (token -1 for none, dependencies may be null) and makes sure a thread serves it:
    // woken, or started in this same call. Returns the job id, -1 for a null function.
    int64_t AddJob(JobFunction function, void* argument, int32_t token, const int32_t* dependencies,
                   int32_t dependencyCount);
    // Runs the first job whose dependencies are gone; true when one ran or nothing was pending, false
    // when every pending job is blocked.
    bool RunNextJob();
    // One step of the worker's loop.
    void Update();
    void RequestThreadStop();
    // Reclaims a thread that has ended (the main thread's share of the frame does this in turn).
    void ReclaimExitedThread();

    int32_t GetIndex() const { return m_index; }
    bool IsThreaded() const { return m_threaded; }
    int32_t GetPendingCount() const { return m_pendingCount.load(std::memory_order_acquire); }
    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    // Read under the worker's mutex (tests).
    int32_t GetCapacity();

private:
    static int ThreadMain(void* worker);

    void LockAll();
    void UnlockAll();
    void PushLocked(JobManagerJob* job);
    void GrowLocked();
    bool IsRunnable(const JobManagerJob* job) const;
    void WaitWhileStopping() const;
    // Wakes or starts the thread for a job just queued; returns a thread handle to join after the
    // locks are released, or null when done.
    void* ServeLocked(bool* retry);
    void StartThreadLocked();

    JobManager* m_manager;
    int32_t m_index;
    bool m_threaded;
    Thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    Mutex m_mutex{"JobWorker"};
    JobManagerJob** m_ring = nullptr;
    int32_t m_head = 0;
    int32_t m_tail = 0;
    int32_t m_capacity = 0;
    std::atomic<int32_t> m_pendingCount{0};
    std::atomic<int32_t> m_state{JOB_WORKER_NO_THREAD};
    int64_t m_idleSince = 0;
};
