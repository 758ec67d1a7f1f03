// JobWorker: the ring of pending jobs, the dependency scan, the worker loop and its thread's start, stop and reclaim.
#include "Platform/JobWorker.h"

#include <cstring>
#include <thread>

#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

namespace {

// Shared by all workers, so a job id is unique across queues and does not start over when the
// manager is initialised again.
std::atomic<int64_t> g_NextJobId{0};

JobManagerJob** AllocateRing(int32_t capacity)
{
    return static_cast<JobManagerJob**>(
        MemoryManager::Alloc(sizeof(JobManagerJob*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
}

// The dependency list is the job's own copy made by AddJob, so it is freed along with the job.
void FreeJob(JobManagerJob* job)
{
    if (job->dependencies != nullptr) {
        MemoryManager::Free(job->dependencies);
    }
    MemoryManager::Free(job);
}

}  // namespace

JobWorker::JobWorker(JobManager* manager, int32_t index, bool threaded)
    : m_manager(manager), m_index(index), m_threaded(threaded)
{
    m_ring = AllocateRing(kJobWorkerInitialCapacity);
    m_capacity = kJobWorkerInitialCapacity;
}

JobWorker::~JobWorker()
{
    if (m_threaded) {
        // A thread that is already stopping needs no second request; waiting here lets it leave
        // its loop first.
        WaitWhileStopping();
        LockAll();
        RequestThreadStop();
        void* handle = m_thread.DetachHandle();
        UnlockAll();
        // The join comes after the locks are released because the thread may need them to finish
        // its current step.
        Thread::JoinHandle(handle);
    }
    for (int32_t n = 0, count = m_pendingCount.load(); n < count; ++n) {
        FreeJob(m_ring[(m_head + n) % m_capacity]);
    }
    MemoryManager::Free(m_ring);
}

// The thread's lock is taken before the queue's mutex everywhere both are needed; the opposite
// order could deadlock with Update, which lets go of the mutex first and keeps the thread's lock
// for its wait.
void JobWorker::LockAll()
{
    if (m_threaded) {
        m_thread.Lock();
    }
    m_mutex.Lock();
}

void JobWorker::UnlockAll()
{
    m_mutex.Unlock();
    if (m_threaded) {
        m_thread.Unlock();
    }
}

int32_t JobWorker::GetCapacity()
{
    MutexGuard guard(m_mutex);
    return m_capacity;
}

int64_t JobWorker::AddJob(JobFunction function, void* argument, int32_t token, const int32_t* dependencies,
                          int32_t dependencyCount)
{
    if (function == nullptr) {
        return -1;
    }
    // The block is requested cleared, so a job without dependencies has a null list and a count of
    // 0, which FreeJob and IsRunnable rely on.
    auto* job = static_cast<JobManagerJob*>(MemoryManager::Alloc(sizeof(JobManagerJob), __FILE__, __LINE__, true));
    job->id = g_NextJobId.fetch_add(1);
    job->function = function;
    job->argument = argument;
    job->token = token;
    // A missing token is reported once the job is queued and every lock is let go: the error routine
    // may not return.
    JobTokenError tokenError;
    if (token >= 0) {
        // The reference is taken before the job is queued; otherwise a fast worker could run the
        // job and release the token first.
        m_manager->AcquireTaskToken(token, &tokenError);
    }
    if (dependencies != nullptr && dependencyCount > 0) {
        const uint64_t bytes = sizeof(int32_t) * static_cast<uint64_t>(dependencyCount);
        job->dependencies = static_cast<int32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
        // The list is copied, so the caller's array need not outlive this call.
        std::memcpy(job->dependencies, dependencies, bytes);
        job->dependencyCount = dependencyCount;
    }
    // The id is kept aside because a worker may run and free the job as soon as the locks are
    // released.
    const int64_t id = job->id;

    if (m_threaded) {
        WaitWhileStopping();
    }
    LockAll();
    PushLocked(job);
    bool retry = true;
    // Each pass acts on one state. For an ended thread, the first pass detaches its handle, the
    // join happens without locks, and the second pass finds no thread and starts a new one.
    while (retry) {
        void* finished = ServeLocked(&retry);
        if (retry) {
            // An ended thread is joined with no lock held, then the state is looked at afresh.
            UnlockAll();
            if (finished != nullptr) {
                Thread::JoinHandle(finished);
            } else {
                WaitWhileStopping();
            }
            LockAll();
        }
    }
    UnlockAll();
    JobManager_ReportTokenError(tokenError);
    return id;
}

// Call with both locks held. A running worker needs nothing done: Update rechecks the pending
// count under the same locks before going idle, so it finds the new job.
void* JobWorker::ServeLocked(bool* retry)
{
    *retry = false;
    const int32_t state = m_state.load();
    if (state == JOB_WORKER_STOPPING) {
        // The thread decided to end before this job arrived; wait for it to leave, then restart it.
        *retry = true;
        return nullptr;
    }
    if (state == JOB_WORKER_EXITED) {
        m_state.store(JOB_WORKER_NO_THREAD);
        *retry = true;
        return m_thread.DetachHandle();
    }
    if (state == JOB_WORKER_IDLE) {
        m_thread.Signal();
    } else if (state == JOB_WORKER_NO_THREAD && m_threaded) {
        if (m_thread.GetHandle() != nullptr) {
            ErrorConsole->Output("Job worker thread %d being restarted incorrectly\n", static_cast<int>(m_index));
            RequestThreadStop();
            *retry = true;
            return m_thread.DetachHandle();
        }
        StartThreadLocked();
    }
    return nullptr;
}

void JobWorker::StartThreadLocked()
{
    // Cleared before the start because ThreadMain tests the flag before its first step and would
    // end at once. If the start fails, the state stays JOB_WORKER_NO_THREAD, the job stays queued
    // and the next AddJob tries again.
    m_stopRequested.store(false);
    if (m_thread.Start(&JobWorker::ThreadMain, this, "Job Worker Thread", Thread::kPriorityNormal)) {
        m_state.store(JOB_WORKER_RUNNING);
    }
}

void JobWorker::WaitWhileStopping() const
{
    while (m_state.load() == JOB_WORKER_STOPPING) {
        std::this_thread::yield();
    }
}

void JobWorker::PushLocked(JobManagerJob* job)
{
    // One slot stays free, so equal head and tail mean an empty ring. A ring of 8 holds 7 jobs and
    // doubles to 16 when the eighth arrives.
    if (m_pendingCount.load() >= m_capacity - 1) {
        GrowLocked();
    }
    m_ring[m_tail] = job;
    m_tail = (m_tail + 1) % m_capacity;
    m_pendingCount.fetch_add(1);
}

void JobWorker::GrowLocked()
{
    const int32_t oldCapacity = m_capacity;
    const int32_t capacity = oldCapacity == 0 ? 2 : oldCapacity * 2;
    m_ring = static_cast<JobManagerJob**>(MemoryManager::Realloc(
        m_ring, sizeof(JobManagerJob*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
    // With capacity 8, head 5 and tail 4, slots 0 to 3 hold the newest jobs. They are copied to
    // slots 8 to 11 and the tail becomes 12, so the queue runs unbroken from 5 to 11.
    if (m_tail < m_head) {
        // The wrapped front of the queue moves to just behind the old end, keeping arrival order.
        std::memcpy(m_ring + oldCapacity, m_ring, sizeof(JobManagerJob*) * static_cast<uint64_t>(m_tail));
        m_tail += oldCapacity;
    }
    m_capacity = capacity;
}

bool JobWorker::IsRunnable(const JobManagerJob* job) const
{
    return job->dependencyCount == 0 || !m_manager->AnyTokenLive(job->dependencies, job->dependencyCount);
}

bool JobWorker::RunNextJob()
{
    m_mutex.Lock();
    const int32_t pending = m_pendingCount.load();
    if (pending == 0) {
        m_mutex.Unlock();
        return true;
    }
    int32_t found = -1;
    // The scan starts at the oldest job, and the mutex stays held so that AddJob cannot grow the
    // ring meanwhile.
    for (int32_t n = 0; n < pending && found < 0; ++n) {
        const int32_t slot = (m_head + n) % m_capacity;
        if (IsRunnable(m_ring[slot])) {
            found = slot;
        }
    }
    if (found < 0) {
        m_mutex.Unlock();
        return false;
    }
    JobManagerJob* job = m_ring[found];
    if (found != m_head) {
        // The head job fills the gap so that only the head has to advance. If A and B are blocked
        // and C runs, A moves to C's slot and the queue becomes B, A.
        m_ring[found] = m_ring[m_head];
    }
    m_ring[m_head] = nullptr;
    m_head = (m_head + 1) % m_capacity;
    m_pendingCount.fetch_sub(1);
    m_mutex.Unlock();

    // The job runs with no lock held, so it may submit jobs itself, even to this worker.
    job->function(job->argument);
    const int32_t token = job->token;
    FreeJob(job);
    if (token != -1) {
        // The token is released only after the function has returned, so jobs depending on it
        // cannot start while this one still runs.
        m_manager->ReleaseTaskToken(token);
    }
    return true;
}

void JobWorker::Update()
{
    if (m_pendingCount.load() > 0) {
        m_state.store(JOB_WORKER_RUNNING);
        // Only a threaded worker sleeps when everything is blocked; on the main thread the
        // caller's deadline limits the retries.
        if (!RunNextJob() && m_threaded) {
            Time_SleepMicroseconds(kJobWorkerRetryMicroseconds, false);
        }
        return;
    }
    const int64_t idleLimit = JobManager_GetIdleLimit();
    LockAll();
    // The count is checked again under the locks because a job may have arrived since the first
    // look.
    if (m_pendingCount.load() == 0) {
        const int64_t now = Time_GetMicroseconds();
        // The first step without work only notes the time. A later step that still finds the
        // worker idle once the limit has passed ends the thread.
        if (m_state.load() != JOB_WORKER_IDLE) {
            m_idleSince = now;
            m_state.store(JOB_WORKER_IDLE);
        } else if (m_threaded && now - m_idleSince >= idleLimit) {
            // The state changes under both locks, so a submitter sees either an idle thread it can
            // wake or a stopping one it must wait for.
            m_state.store(JOB_WORKER_STOPPING);
            RequestThreadStop();
            UnlockAll();
            return;
        }
    }
    // The thread's lock is kept until the wait, so a submitter cannot signal between the check
    // below and the wait. A worker without a thread never took that lock and returns here.
    m_mutex.Unlock();
    if (!m_threaded) {
        return;
    }
    // The stop flag is read under the thread's lock, where a stop request sets it, so a request made
    // just before this wait is not slept through.
    if (m_state.load() == JOB_WORKER_IDLE && !m_stopRequested.load()) {
        m_thread.Wait(static_cast<int>(idleLimit));
    }
    m_thread.Unlock();
}

// Callers in this file already hold the thread's lock, so it has to be re-entrant.
void JobWorker::RequestThreadStop()
{
    m_thread.Lock();
    m_stopRequested.store(true);
    m_thread.Signal();
    m_thread.Unlock();
}

int JobWorker::ThreadMain(void* argument)
{
    auto* worker = static_cast<JobWorker*>(argument);
    while (!worker->m_stopRequested.load()) {
        worker->Update();
    }
    // This is the thread's last store, so whoever sees the state can join with hardly any wait.
    worker->m_state.store(JOB_WORKER_EXITED);
    return 0;
}

void JobWorker::ReclaimExitedThread()
{
    if (!m_threaded || m_state.load() != JOB_WORKER_EXITED) {
        return;
    }
    LockAll();
    void* finished = nullptr;
    // The state is checked again under the locks because AddJob may have detached the ended thread
    // and started another since the first test.
    if (m_state.load() == JOB_WORKER_EXITED) {
        finished = m_thread.DetachHandle();
        m_state.store(JOB_WORKER_NO_THREAD);
    }
    UnlockAll();
    Thread::JoinHandle(finished);
}
