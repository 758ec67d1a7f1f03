// The audio tick: the library's frame work, and the asynchronous events for ended voices, queue ranges, loaded groups and the system status.
#include "Files/Sound/Audio_Interface.h"

#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Sound/AudioLibraryReleases.h"
#include "KVAL/src/KVAL.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {

// Asynchronous event numbers of the audio events.
constexpr int32_t kEventGroupLoaded = 72;
constexpr int32_t kEventQueueRange = 74;
constexpr int32_t kEventSystem = 75;
constexpr int32_t kEventVoiceEnded = 80;

// Pops ended voices one at a time until the library returns a non-zero result. Each popped record
// becomes one event, so several voices that ended since the last tick give several events.
void GenerateEndOfPlaybackEvents()
{
    if (!Audio_Guard(AudioCall::GenerateEndOfPlaybackEvents)) {
        return;
    }
    KVALPlaybackEnded ended;
    while (Audio_CheckResult(KVAL_PopPlaybackEnded(&ended)) == 0) {
        // Each map entry is a key, a number and a text, and the leading count is the number of
        // such triples. A null text leaves the number as the value.
        const int32_t map = CreateDsMap(3, "sound_id", double(ended.VoiceId), nullptr, "asset_id",
                                        double(ended.SoundId), nullptr, "was_stopped", double(ended.Stopped),
                                        nullptr);
        Async_PostEvent(map, kEventVoiceEnded);
    }
}

void TickGroups()
{
    if (!Audio_Guard(AudioCall::TickGroups)) {
        return;
    }
    Audio_GroupProcessLoads();
    int32_t group = 0;
    while (Audio_CheckResult(KVAL_GroupPopLoaded(&group)) == 0) {
        const int32_t map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(group), nullptr);
        Async_PostEvent(map, kEventGroupLoaded);
    }
    // A popped block now belongs to this side and is freed here. The pointer is cleared so that no
    // freed address is carried into the next pop.
    void* released = nullptr;
    while (Audio_CheckResult(KVAL_GroupPopReleasedData(&released)) == 0) {
        MemoryManager::Free(released);
        released = nullptr;
    }
}

}  // namespace

void Audio_Tick()
{
    // Texts the library's threads logged since the last frame.
    Audio_FlushPlatformLog();
    // The log flush stands before this guard, so logged texts still come out in a frame whose tick
    // the guard refuses.
    if (!Audio_Guard(AudioCall::Tick)) {
        return;
    }
    AudioLibraryReleases_Run();
    Audio_CheckResult(KVAL_Tick());
    // The events are drained after the library's own tick, so what that tick ended or finished can
    // be reported in the same frame.
    GenerateEndOfPlaybackEvents();
    Audio_GenerateQueueEvents();
    TickGroups();
    Audio_TickInputs();
}

void Audio_SubTick()
{
    if (Audio_Guard(AudioCall::SubTick)) {
        Audio_CheckResult(KVAL_SubTick());
    }
}

void Audio_GenerateQueueEvents()
{
    if (!Audio_Guard(AudioCall::GenerateQueueEvents)) {
        return;
    }
    int32_t count = 0;
    if (Audio_CheckResult(KVAL_QueueGetNumEvents(&count)) != 0 || count <= 0) {
        return;
    }
    // The library call that fills the records is given no size, so the vector must be as long as
    // the count just read.
    std::vector<KVALQueueEvent> records(static_cast<size_t>(count));
    if (Audio_CheckResult(KVAL_QueueGetEvents(records.data())) != 0) {
        return;
    }
    for (const KVALQueueEvent& record : records) {
        // The use is given back before the event is posted, so a handler of the event finds this
        // range's hold on the buffer already gone.
        Audio_ReleaseBufferUse(record.BufferId);
        const int32_t map = CreateDsMap(3, "queue_id", double(record.QueueId), nullptr, "buffer_id",
                                        double(record.BufferId), nullptr, "queue_shutdown", double(record.Freed),
                                        nullptr);
        Async_PostEvent(map, kEventQueueRange);
    }
}

void Audio_PostSystemStatusEvent()
{
    // The disabled flag is tested first, so the engine is not asked at all when audio is turned
    // off.
    const bool available = !g_AudioDisabled && Audio_EngineIsAvailable();
    const int32_t map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0,
                                    available ? "available" : "unavailable");
    Async_PostEvent(map, kEventSystem);
}

void Audio_FrameTick()
{
    if (Audio_IsRunning()) {
        Audio_Tick();
    }
}

void Audio_FrameSubTick()
{
    if (Audio_IsRunning()) {
        Audio_SubTick();
    }
}

void Audio_StopAllAtGameEnd()
{
    if (Audio_IsRunning()) {
        Audio_SoundStopAll(true);
    }
}
