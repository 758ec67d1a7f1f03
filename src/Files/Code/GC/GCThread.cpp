// The collector's worker thread: paced by the game speed, it empties the batches the sweep posts.
#include "Files/Code/GC/GCThread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Support/Support_Time.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

namespace {

// The worker and its stop request. Made on the heap and only deleted after a join: a worker still
// running at process exit must not find its lock destroyed under it.
struct GCWorker {
    Thread thread;
    Mutex termMutex{"TermMutex"};
    bool stopRequested = false;
};

GCWorker* g_pWorker = nullptr;

// The hand-off. The counters are shared with the worker: posted is written by the main thread,
// done by the worker; release on write and acquire on read order the queue and the lists with them.
std::atomic<uint32_t> g_Posted{0};
std::atomic<uint32_t> g_Done{0};
std::atomic<int64_t> g_LastWorkTime{0};

// Objects queued and not posted yet, and the posted batch; both in chunks, so that a first pass
// queueing a million objects never copies the queue. The count covers both until the batch is
// taken back.
GCChunkStack<KVObjectBase*> g_Queue{};
GCChunkStack<KVObjectBase*> g_Batch{};
int32_t g_QueueCount = 0;
int32_t g_BatchCount = 0;
GCDeferredFreeList g_Deferred{};
// An idle worker sleeps at least this long per iteration (timed waits have millisecond steps).
constexpr int64_t kIdleSleepFloor = 1000;
// Spins of a waiting main thread between two wake-up signals to the worker.
constexpr int32_t kSpinsPerSignal = 64;

bool StopRequested()
{
    MutexGuard guard(g_pWorker->termMutex);
    return g_pWorker->stopRequested;
}

bool BatchPending()
{
    return g_Done.load(std::memory_order_acquire) != g_Posted.load(std::memory_order_acquire);
}

// Empties the posted batch; on the worker, or on the main thread when the worker is gone.
void ProcessBatch()
{
    for (auto* chunk = g_Batch.top; chunk != nullptr; chunk = chunk->below) {
        for (int32_t i = 0; i < chunk->count; ++i) {
            GCThread_RecycleObject(chunk->items[i], true, &g_Deferred);
        }
    }
    g_Done.fetch_add(1, std::memory_order_release);
}

// The body of the "GC Thread".
int GC_ThreadProc(void* /*argument*/)
{
    bool first = true;
    int64_t previousNow = 0;
    int64_t previousSleep = 0;
    while (!StopRequested()) {
        int64_t now = Time_GetMicroseconds();
        bool pending = BatchPending();
        int64_t wait = first ? 0 : GCPacing_ThreadWait(now, previousNow, pending, GCPacing_GetGameSpeed());
        previousNow = now;
        if (pending) {
            ProcessBatch();
        }
        int64_t sleep = 0;
        if (!first) {
            int64_t end = Time_GetMicroseconds();
            g_LastWorkTime.store(end - now, std::memory_order_relaxed);
            sleep = GCPacing_ThreadSleep(previousSleep, now + wait - end);
        }
        previousSleep = sleep;
        first = false;
        if (!BatchPending()) {
            // A posted batch or a stop request signals the wait, so sleeping does not delay either.
            g_pWorker->thread.Wait(static_cast<int>(std::max(sleep, kIdleSleepFloor)));
        }
    }
    return 0;
}

}  // namespace

bool GC_StartThread()
{
    if (g_pWorker != nullptr) {
        return g_pWorker->thread.IsRunning();
    }
    g_pWorker = new GCWorker();
    if (!g_pWorker->thread.Start(&GC_ThreadProc, nullptr, "GC Thread", Thread::kPriorityNormal)) {
        delete g_pWorker;
        g_pWorker = nullptr;
        return false;
    }
    return true;
}

void GC_StopThread()
{
    if (g_pWorker == nullptr) {
        return;
    }
    GC_WaitForThread();
    {
        MutexGuard guard(g_pWorker->termMutex);
        g_pWorker->stopRequested = true;
    }
    g_pWorker->thread.Signal();
    g_pWorker->thread.Join();
    delete g_pWorker;
    g_pWorker = nullptr;
}

bool GC_IsThreadRunning()
{
    return g_pWorker != nullptr && g_pWorker->thread.IsRunning();
}

bool GC_IsThreadIdle()
{
    return !BatchPending();
}

void GC_WaitForThread()
{
    int32_t spins = 0;
    while (BatchPending()) {
        if (!GC_IsThreadRunning()) {
            ProcessBatch();
            break;
        }
        if (spins++ % kSpinsPerSignal == 0) {
            g_pWorker->thread.Signal();
        }
        std::this_thread::yield();
    }
}

bool GCThread_Queue(KVObjectBase* object)
{
    if (BatchPending()) {
        return false;
    }
    if (g_BatchCount > 0) {
        // The finished batch is still in the queue: it is taken back before anything joins it.
        GCThread_TakeBack();
    }
    if (!g_Queue.Push(object)) {
        return false;
    }
    ++g_QueueCount;
    return true;
}

int32_t GCThread_QueuedCount()
{
    return g_QueueCount;
}

bool GCThread_Post()
{
    if (g_QueueCount == 0 || BatchPending()) {
        return false;
    }
    g_Batch.TakeAll(g_Queue);
    g_BatchCount = g_QueueCount;
    g_Posted.fetch_add(1, std::memory_order_release);
    if (g_pWorker != nullptr) {
        g_pWorker->thread.Signal();
    }
    return true;
}

bool GCThread_TakeBack()
{
    if (BatchPending()) {
        return false;
    }
    GC_SpliceRecycleLists();
    // The batch's objects are all empty: what they parked is released slice by slice from here.
    if (g_Deferred.valueCount > 0 || g_Deferred.objectCount > 0 || g_Deferred.slots.head != nullptr) {
        GCRelease_TakeOver(&g_Deferred);
    }
    // Objects a sweep spread over slices queued after the batch wait in the queue for their own post.
    GCRelease_TakeOverChunks(&g_Batch);
    g_QueueCount -= g_BatchCount;
    g_BatchCount = 0;
    return true;
}

void GC_FlushFreeLists()
{
    if (GCThread_TakeBack()) {
        GCRelease_Some(INT64_MAX);
    }
}

int64_t GC_GetThreadLastWorkTime()
{
    return g_LastWorkTime.load(std::memory_order_relaxed);
}

void GCThread_ClearLastWorkTime()
{
    g_LastWorkTime.store(0, std::memory_order_relaxed);
}

uint32_t GCThread_PostedCount()
{
    return g_Posted.load(std::memory_order_acquire);
}

uint32_t GCThread_DoneCount()
{
    return g_Done.load(std::memory_order_acquire);
}
