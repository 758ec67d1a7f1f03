// The queue of library bus and effect releases left by collected structs, run by the audio tick.
#include "Files/Sound/AudioLibraryReleases.h"

#include "Files/Sound/Audio_Interface.h"
#include "KVAL/src/KVAL.h"
#include "Platform/Mutex.h"

#include <vector>

namespace {

struct Release {
    bool bus;  // else an effect
    int32_t handle;
};

// Structs may be emptied off the main thread; the queue is shared with the tick.
Mutex& QueueMutex()
{
    static Mutex mutex("AudioLibraryReleases");
    return mutex;
}

std::vector<Release>& Queue()
{
    static std::vector<Release> queue;
    return queue;
}

uint32_t g_Run = 1;

void Push(bool bus, int32_t handle)
{
    if (!Audio_IsRunning() || handle < 0) {
        return;
    }
    MutexGuard hold(QueueMutex());
    Queue().push_back({bus, handle});
}

}  // namespace

void AudioLibraryReleases_QueueBusDestroy(int32_t bus)
{
    Push(true, bus);
}

void AudioLibraryReleases_QueueEffectFree(int32_t effect)
{
    Push(false, effect);
}

void AudioLibraryReleases_Run()
{
    std::vector<Release> due;
    {
        MutexGuard hold(QueueMutex());
        due.swap(Queue());
    }
    for (const Release& release : due) {
        Audio_CheckResult(release.bus ? KVAL_BusDestroy(release.handle) : KVAL_EffectFree(release.handle));
    }
}

void AudioLibraryReleases_EndRun()
{
    MutexGuard hold(QueueMutex());
    Queue().clear();
    ++g_Run;
}

uint32_t AudioLibraryReleases_CurrentRun()
{
    return g_Run;
}

size_t AudioLibraryReleases_PendingCount()
{
    MutexGuard hold(QueueMutex());
    return Queue().size();
}
