// Audio groups: creation, loading on a thread, unloading once silent, gains and the hand-back queues.
#include "KVAL/src/AudioGroupManager.h"

#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SoundAsset.h"

#include <algorithm>

namespace {

constexpr const char* kUndefinedGroup = "<undefined>";
constexpr double kFullProgress = 100.0;
constexpr int32_t kDefaultGroup = 0;

// Body of the load thread; the argument is the group, which has to outlive it.
void LoadThread(void* argument)
{
    auto* group = static_cast<AudioGroup*>(argument);
    Audio_PrepareGroup(group->Id);
    // Set last: Tick takes a true value as proof that preparing is over.
    group->LoadFinished.exchange(true);
}

}  // namespace

AudioGroupManager::~AudioGroupManager() { Clear(); }

AudioGroup* AudioGroupManager::Create(const char* name, const char* fileName)
{
    // Ids count up from 0, so the first group made after construction or Clear is the default
    // group.
    const int32_t id = m_NextId++;
    auto group = std::make_unique<AudioGroup>(this, id, name, fileName);
    AudioGroup* made = group.get();
    m_Groups[id] = std::move(group);
    return made;
}

AudioGroup* AudioGroupManager::Find(int32_t id)
{
    auto found = m_Groups.find(id);
    return found == m_Groups.end() ? nullptr : found->second.get();
}

const char* AudioGroupManager::GetName(int32_t id)
{
    AudioGroup* group = Find(id);
    return group ? group->Name.c_str() : kUndefinedGroup;
}

const char* AudioGroupManager::GetFileName(int32_t id)
{
    AudioGroup* group = Find(id);
    return group ? group->FileName.c_str() : kUndefinedGroup;
}

double AudioGroupManager::GetLoadProgress(int32_t id)
{
    // The default group counts as fully loaded even if it was never created. An unknown, unloaded
    // or unloading group reports 0.
    if (id == kDefaultGroup) {
        return kFullProgress;
    }
    AudioGroup* group = Find(id);
    if (!group) {
        return 0.0;
    }
    if (group->State == AudioGroupState::Loaded) {
        return kFullProgress;
    }
    return group->State == AudioGroupState::Loading ? double(group->Progress.load()) : 0.0;
}

bool AudioGroupManager::IsLoaded(int32_t id)
{
    if (id == kDefaultGroup) {
        return true;
    }
    AudioGroup* group = Find(id);
    return group && group->State == AudioGroupState::Loaded;
}

bool AudioGroupManager::Load(int32_t id, uint64_t context)
{
    AudioGroup* group = Find(id);
    // A group without members is refused, as is one in any state but Unloaded, so a second call
    // during a load returns false and keeps the first context.
    if (!group || group->Members.empty() || group->State != AudioGroupState::Unloaded) {
        return false;
    }
    group->SetState(AudioGroupState::Loading);
    group->LoaderContext = context;
    group->Progress.store(0);
    group->Threaded = false;
    // Has to be cleared before the thread starts. A true left from an earlier load would let Tick
    // report Loaded too soon, and clearing it later could wipe out the new thread's own signal.
    group->LoadFinished.store(false);
    // The holder is about to be reused, so an earlier thread in it is joined first.
    group->JoinLoader();
    KVAL_ThreadCreate(&group->LoadThread, LoadThread, group);
    group->Threaded = true;
    return true;
}

bool AudioGroupManager::Unload(int32_t id)
{
    AudioGroup* group = Find(id);
    if (id == kDefaultGroup || !group || group->State != AudioGroupState::Loaded) {
        return false;
    }
    // This only starts the unload: the voices are told to stop, and Tick calls FinishUnload once
    // the group is silent, since they may still be using the data.
    group->SetState(AudioGroupState::Unloading);
    Audio_StopGroupVoices(id);
    return true;
}

void AudioGroupManager::SetGain(int32_t id, float gain, double milliseconds)
{
    if (AudioGroup* group = Find(id)) {
        // Negative gains and times are raised to 0; an unknown id is ignored.
        group->Gain.SetTarget(std::max(gain, 0.0f), std::max(milliseconds, 0.0));
    }
}

float AudioGroupManager::GetGain(const AudioGroup* group) const { return group ? group->Gain.Get() : 1.0f; }

void AudioGroupManager::FinishUnload(AudioGroup* group)
{
    for (SoundAsset* member : group->Members) {
        member->FreeALBuffer();
        // The data points into the group file the engine frees next.
        member->Data = nullptr;
        member->CompressedData = nullptr;
        member->CompressedSize = 0;
    }
    // The context is queued only after the members have let go of their data, because the receiver
    // may free it as soon as it is popped.
    m_ReleasedContexts.push_back(group->LoaderContext);
    group->LoaderContext = 0;
    if (group->State != AudioGroupState::Unloaded) {
        group->SetState(AudioGroupState::Unloaded);
    }
}

void AudioGroupManager::Tick()
{
    for (auto& [id, group] : m_Groups) {
        group->Gain.Update();
        // The default group has its gain ramp updated like the others but takes no part in loading
        // or unloading.
        if (id == kDefaultGroup) {
            continue;
        }
        if (group->State == AudioGroupState::Loading && group->LoadFinished.load()) {
            group->SetState(AudioGroupState::Loaded);
        } else if (group->State == AudioGroupState::Unloading && Audio_IsGroupSilent(id)) {
            FinishUnload(group.get());
        }
    }
}

int32_t AudioGroupManager::PopLoaded()
{
    // Each loaded id is handed out once, oldest first; -1 means none is waiting.
    if (m_Loaded.empty()) {
        return -1;
    }
    const int32_t id = m_Loaded.front();
    m_Loaded.pop_front();
    return id;
}

uint64_t AudioGroupManager::PopReleasedContext()
{
    if (m_ReleasedContexts.empty()) {
        return 0;
    }
    const uint64_t context = m_ReleasedContexts.front();
    m_ReleasedContexts.pop_front();
    return context;
}

void AudioGroupManager::Clear()
{
    // A load thread still preparing members would touch a freed group.
    for (auto& [id, group] : m_Groups) {
        // All threads are joined before the map is cleared, because Audio_PrepareGroup looks its
        // group up by id from the load thread.
        group->JoinLoader();
    }
    m_Groups.clear();
    m_NextId = 0;
    m_Loaded.clear();
    m_ReleasedContexts.clear();
}

void Audio_PrepareGroup(int32_t id)
{
    KVALState& state = KVAL_State();
    if (!state.Groups || !state.Groups->Find(id)) {
        return;
    }
    // Sounds are picked by GroupId from the sound table, not from the group's Members list.
    for (SoundAsset* sound : state.SoundTables[0]) {
        if (sound && sound->GroupId == id) {
            sound->Prepare();
        }
    }
}

void Audio_StopGroupVoices(int32_t id)
{
    for (AudioNoise* voice : KVAL_State().Voices) {
        // Idle voices and those whose SoundId lies outside 0 to KVAL_BUFFER_SOUND_BASE - 1 are
        // skipped before the asset is looked up.
        if (!voice->Active || voice->SoundId < 0 || voice->SoundId >= KVAL_BUFFER_SOUND_BASE) {
            continue;
        }
        const SoundAsset* sound = voice->Sound();
        if (sound && sound->GroupId == id) {
            Audio_StopSoundNoise(voice, false);
        }
    }
}
