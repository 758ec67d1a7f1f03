// An audio group: its state names, members and the hand-over from its load thread.
#include "KVAL/src/AudioGroup.h"

#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/SoundAsset.h"

namespace {

// Verbose traces of the group states.
constexpr int32_t kLogVerbose = 5;

constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

}  // namespace

// The mask keeps the index inside the four names whatever number comes in: 5 & 3 = 1 gives
// "Loading...".
const char* AudioGroup_StateName(AudioGroupState state) { return kStateNames[int32_t(state) & 3]; }

AudioGroup::AudioGroup(AudioGroupManager* owner, int32_t id, const char* name, const char* fileName)
    : Id(id), Name(name ? name : ""), FileName(fileName ? fileName : ""), m_Owner(owner)
{
}

// The load thread holds a pointer to this group and writes LoadFinished through it, so it must end
// before the fields go.
AudioGroup::~AudioGroup() { JoinLoader(); }

void AudioGroup::JoinLoader() { KVAL_ThreadJoin(&LoadThread); }

void AudioGroup::AddMember(SoundAsset* sound)
{
    if (State == AudioGroupState::Loading || State == AudioGroupState::Loaded) {
        sound->Prepare();
    }
    Members.push_back(sound);
}

void AudioGroup::SetState(AudioGroupState state)
{
    // Setting the same state again does nothing, so a group already Loaded is not queued twice.
    if (state == State) {
        return;
    }
    State = state;
    KVAL_Log(kLogVerbose, "Audio group %d -> %s\n", Id, AudioGroup_StateName(state));
    if (state == AudioGroupState::Loaded) {
        // Tick enters Loaded only once LoadFinished is set, so this join has little left to wait
        // for.
        JoinLoader();
        m_Owner->QueueLoaded(Id);
    }
}
