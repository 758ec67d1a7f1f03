// Decoding workers: task hand-out, messages, the 16 ms worker loop, finished tasks and shut-down.
#include "KVAL/src/DecodeTaskManager.h"

#include "KVAL/src/KVALScopedLock.h"

#include <algorithm>
#include <chrono>

namespace {

// Spreads decoding tasks over worker threads and collects them when they end. Submit puts a task
// in a worker's Incoming list; the worker's Process moves it to Active, hands it its messages,
// steps it and moves it to Finished, where TakeFinished picks it up. Each worker's lock guards its
// lists and messages, and a separate wake lock guards the counter the workers sleep on. Only the
// worker changes Active while it runs, but it does so under the lock because other threads search
// that list.
template <typename List>
bool HoldsVoice(const List& tasks, int32_t voiceId)
{
    return std::any_of(tasks.begin(), tasks.end(), [&](const auto& task) { return task->GetVoiceId() == voiceId; });
}

template <typename List>
bool HoldsGroup(const List& tasks, int32_t groupId)
{
    return std::any_of(tasks.begin(), tasks.end(), [&](const auto& task) { return task->GetGroupId() == groupId; });
}

}  // namespace

DecodeTaskManager::DecodeTaskManager(int32_t mode) : m_Mode(mode) { EnsureWorkers(); }

DecodeTaskManager::~DecodeTaskManager() { StopWorkers(); }

void DecodeTaskManager::EnsureWorkers()
{
    while (m_Workers.size() < kDecodeWorkerCount) {
        auto worker = std::make_unique<Worker>();
        // Owner and Lock must be ready before the thread starts, since Run uses both at once. The
        // worker sits on the heap, so the pointer given to the thread stays valid when the vector
        // grows.
        worker->Owner = this;
        KVAL_MutexCreate(&worker->Lock);
        if (m_Mode == kDecodeThreaded) {
            KVAL_ThreadCreate(&worker->Thread, Run, worker.get());
        }
        m_Workers.push_back(std::move(worker));
    }
}

void DecodeTaskManager::StopWorkers()
{
    for (std::unique_ptr<Worker>& worker : m_Workers) {
        Wake();
        // The lists may be emptied only after the join, because the thread steps Active without
        // holding the lock.
        KVAL_ThreadJoin(&worker->Thread);
        // The tasks' destructors let go of their queues, so the pool gets them back.
        worker->Active.clear();
        worker->Incoming.clear();
        worker->Finished.clear();
        worker->Messages.clear();
        KVAL_MutexDestroy(&worker->Lock);
    }
    m_Workers.clear();
}

void DecodeTaskManager::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeLock);
        // Raised under the lock the waiters test it with, so a wake cannot slip in between a
        // worker's test and its sleep.
        ++m_Wakes;
    }
    m_WakeSignal.notify_all();
}

size_t DecodeTaskManager::LoadOf(size_t index)
{
    Worker& worker = *m_Workers[index];
    KVALScopedLock lock(worker.Lock);
    return worker.Incoming.size() + worker.Active.size();
}

void DecodeTaskManager::Submit(std::unique_ptr<DecodeTask> task)
{
    // Without workers the task is destroyed on return, and its destructor lets go of the queue.
    if (m_Workers.empty()) {
        return;
    }
    size_t chosen = 0;
    size_t least = LoadOf(0);
    for (size_t i = 1; i < m_Workers.size(); ++i) {
        const size_t load = LoadOf(i);
        // The strict comparison keeps the earliest worker on a tie: loads of 2, 1, 1 and 3 choose
        // index 1. Each load is read under its own lock, so it may be stale by the push, which
        // affects only the balance.
        if (load < least) {
            least = load;
            chosen = i;
        }
    }
    Worker& worker = *m_Workers[chosen];
    KVALScopedLock lock(worker.Lock);
    worker.Incoming.push_back(std::move(task));
}

void DecodeTaskManager::PostMessage(int32_t voiceId, DecodeMessage message)
{
    for (std::unique_ptr<Worker>& worker : m_Workers) {
        KVALScopedLock lock(worker->Lock);
        // Searching and queuing under one hold of the lock keeps the task from moving to Finished
        // in between. Incoming counts too, so a message may follow Submit at once.
        if (HoldsVoice(worker->Active, voiceId) || HoldsVoice(worker->Incoming, voiceId)) {
            worker->Messages.emplace_back(voiceId, message);
            return;
        }
        if (HoldsVoice(worker->Finished, voiceId)) {
            KVAL_Log(KVAL_LOG_WARNING,
                     "Warning: Message for sound with id %d was rejected as it has finished and is waiting to "
                     "deinitialise\n",
                     voiceId);
            return;
        }
    }
    KVAL_Log(KVAL_LOG_ERROR, "Error: Could not find decoding task for sound with id %d\n", voiceId);
}

std::vector<std::unique_ptr<DecodeTask>> DecodeTaskManager::TakeFinished()
{
    std::vector<std::unique_ptr<DecodeTask>> finished;
    for (std::unique_ptr<Worker>& worker : m_Workers) {
        KVALScopedLock lock(worker->Lock);
        for (std::unique_ptr<DecodeTask>& task : worker->Finished) {
            finished.push_back(std::move(task));
        }
        // The moved-from entries are null, so they must go before the lock is released: the
        // searches dereference every entry.
        worker->Finished.clear();
    }
    return finished;
}

bool DecodeTaskManager::HasTaskForGroup(int32_t groupId)
{
    for (std::unique_ptr<Worker>& worker : m_Workers) {
        KVALScopedLock lock(worker->Lock);
        if (HoldsGroup(worker->Active, groupId) || HoldsGroup(worker->Incoming, groupId) ||
            HoldsGroup(worker->Finished, groupId)) {
            return true;
        }
    }
    return false;
}

void DecodeTaskManager::Process(Worker* worker)
{
    {
        KVALScopedLock lock(worker->Lock);
        // New tasks join before messages are handed out, so a message posted right after its task
        // was submitted finds it.
        worker->Active.splice(worker->Active.end(), worker->Incoming);
        for (const auto& [voiceId, message] : worker->Messages) {
            for (std::unique_ptr<DecodeTask>& task : worker->Active) {
                if (task->GetVoiceId() == voiceId) {
                    task->Command(message);
                    break;
                }
            }
        }
        // Messages that matched no active task are dropped here, such as one posted during the
        // pass in which its task finished.
        worker->Messages.clear();
    }
    // Only this thread touches the active tasks' readers: step them without the lock.
    for (auto task = worker->Active.begin(); task != worker->Active.end();) {
        (*task)->Step();
        if ((*task)->IsDone()) {
            KVALScopedLock lock(worker->Lock);
            // The iterator steps on before the splice, because the spliced node then belongs to
            // Finished and would lead the loop into that list.
            auto done = task++;
            worker->Finished.splice(worker->Finished.end(), worker->Active, done);
        } else {
            ++task;
        }
    }
}

void DecodeTaskManager::Run(void* argument)
{
    auto* worker = static_cast<Worker*>(argument);
    DecodeTaskManager* owner = worker->Owner;
    while (!KVAL_ThreadShouldStop(&worker->Thread)) {
        // Taken before the work, so the pass counts toward the period: after a 5 ms pass the wait
        // is at most 11 ms, and after one longer than 16 ms there is none.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecodeWakeMilliseconds);
        uint64_t wakes = 0;
        {
            std::lock_guard<std::mutex> lock(owner->m_WakeLock);
            // The count is sampled before Process, so a wake that arrives during the pass ends the
            // following wait immediately instead of being missed.
            wakes = owner->m_Wakes;
        }
        Process(worker);
        std::unique_lock<std::mutex> lock(owner->m_WakeLock);
        owner->m_WakeSignal.wait_until(lock, deadline, [&] { return owner->m_Wakes != wakes; });
    }
}
