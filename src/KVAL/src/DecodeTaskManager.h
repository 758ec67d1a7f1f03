// The decoding workers: four threads sharing every streamed voice's task, each waking every 16 ms,
// with their task lists and message queues.
#pragma once

#include "KVAL/src/DecodeTask.h"
#include "KVAL/src/KVALPlatform.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Workers the manager keeps, and how often each wakes without being asked.
constexpr size_t kDecodeWorkerCount = 4;
constexpr int32_t kDecodeWakeMilliseconds = 16;
// The only threading mode configured: every worker owns a thread.
constexpr int32_t kDecodeThreaded = 1;

class DecodeTaskManager {
public:
    explicit DecodeTaskManager(int32_t mode = kDecodeThreaded);
    ~DecodeTaskManager();
    DecodeTaskManager(const DecodeTaskManager&) = delete;
    DecodeTaskManager& operator=(const DecodeTaskManager&) = delete;

    // To the worker with the fewest incoming plus active tasks (the first on a tie).
    void Submit(std::unique_ptr<DecodeTask> task);
    // Queued for the worker that holds the voice's task; a finished task's is refused with a warning,
    // an unknown voice's with an error.
    void PostMessage(int32_t voiceId, DecodeMessage message);
    // The finished and failed tasks of every worker; the caller destroys them.
    std::vector<std::unique_ptr<DecodeTask>> TakeFinished();
    void EnsureWorkers();
    // Stops and joins every worker and discards its tasks.
    void StopWorkers();
    // Wakes every worker now instead of at its next 16 ms.
    void Wake();
    // A task made for a sound of the group is alive (incoming, active or finished).
    bool HasTaskForGroup(int32_t groupId);
    // Tasks a worker holds (incoming plus active).
    size_t LoadOf(size_t worker);
    size_t WorkerCount() const { return m_Workers.size(); }

private:
    struct Worker {
        KVALThreadHolder Thread;
        KVALMutexHolder Lock;
        std::list<std::unique_ptr<DecodeTask>> Active;
        std::list<std::unique_ptr<DecodeTask>> Incoming;
        std::list<std::unique_ptr<DecodeTask>> Finished;
        std::deque<std::pair<int32_t, DecodeMessage>> Messages;
        DecodeTaskManager* Owner = nullptr;
    };

    static void Run(void* worker);
    static void Process(Worker* worker);

    std::vector<std::unique_ptr<Worker>> m_Workers;
    int32_t m_Mode;
    // Workers wait on it until their next 16 ms or a wake; the count tells a wake from a spurious return.
    std::mutex m_WakeLock;
    std::condition_variable m_WakeSignal;
    uint64_t m_Wakes = 0;
};
