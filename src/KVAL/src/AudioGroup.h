// A set of sound assets whose data loads and unloads together on a thread of its own, with a gain.
#pragma once

#include "KVAL/src/GainRamp.h"
#include "KVAL/src/KVALPlatform.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class AudioGroupManager;
class SoundAsset;

// Group states, in the order a group passes them.
enum class AudioGroupState : int32_t { Unloaded = 0, Loading = 1, Loaded = 2, Unloading = 3 };

const char* AudioGroup_StateName(AudioGroupState state);

class AudioGroup {
public:
    AudioGroup(AudioGroupManager* owner, int32_t id, const char* name, const char* fileName);
    // Joins a load thread that still runs.
    ~AudioGroup();
    AudioGroup(const AudioGroup&) = delete;
    AudioGroup& operator=(const AudioGroup&) = delete;

    // A sound added while the group is loading or loaded is prepared at once.
    void AddMember(SoundAsset* sound);
    // Logs a change; entering Loaded joins the load thread and queues the id as loaded.
    void SetState(AudioGroupState state);
    void JoinLoader();

    AudioGroupState State = AudioGroupState::Unloaded;
    int32_t Id = 0;
    std::atomic<int32_t> Progress{0};
    bool Threaded = false;
    std::atomic<bool> LoadFinished{false};
    uint64_t LoaderContext = 0;
    std::string Name;
    std::string FileName;
    KVALThreadHolder LoadThread;
    std::vector<SoundAsset*> Members;
    GainRamp Gain;

private:
    AudioGroupManager* m_Owner;
};
