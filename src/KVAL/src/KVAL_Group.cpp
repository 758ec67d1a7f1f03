// Audio-group operations of the library's face.
#include "KVAL/src/KVAL_Group.h"

#include "KVAL/src/AudioGroupManager.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SoundAsset.h"

#include <vector>

namespace {

// The name getters return this with an OK result, so the result code does not tell an unknown
// group from a known one.
constexpr const char* kUndefinedName = "<undefined>";

// The manager, made on first use (the library keeps one from its start).
AudioGroupManager& Groups()
{
    // A reference to the pointer in the state, so that the new manager is stored there. With a
    // copy of the pointer, each call would make another manager.
    AudioGroupManager*& groups = KVAL_State().Groups;
    if (!groups) {
        groups = new AudioGroupManager();
    }
    return *groups;
}

// Shared by the operations that need an existing group, so that they all fail with the same code.
int NoGroup() { return KVAL_Fail(KVALMessage::NoGroup); }

}  // namespace

int KVAL_GroupCreate(const char* name, const char* fileName, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    AudioGroup* group = Groups().Create(name, fileName);
    if (!group) {
        return KVAL_Fail(KVALMessage::GroupCreateFailed);
    }
    // Collects the assets that were added before their group existed; KVAL_SoundAdd joins the
    // later ones itself. Only table 0 is searched, so buffer sounds, queues and streams do not
    // join here.
    for (SoundAsset* sound : KVAL_State().SoundTables[0]) {
        if (sound && sound->GroupId == group->Id) {
            group->AddMember(sound);
        }
    }
    *out = group->Id;
    return KVAL_RESULT_OK;
}

int KVAL_GroupGetCount(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = int32_t(Groups().GetCount());
    return KVAL_RESULT_OK;
}

// Compares the group id stored in each asset instead of reading a member list, which is why no
// manager or group is needed. Placeholders are included, and out needs room for every match.
int KVAL_GroupGetAssetIds(int32_t group, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const std::vector<SoundAsset*>& sounds = KVAL_State().SoundTables[0];
    for (size_t slot = 0; slot < sounds.size(); ++slot) {
        if (sounds[slot] && sounds[slot]->GroupId == group) {
            *out++ = int32_t(slot);
        }
    }
    return KVAL_RESULT_OK;
}

int KVAL_GroupGetNumAssets(int32_t group, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const AudioGroup* found = Groups().Find(group);
    if (!found) {
        return NoGroup();
    }
    *out = int32_t(found->Members.size());
    return KVAL_RESULT_OK;
}

// The pointer leads into the group's own string, so it must not be used after the group is gone.
int KVAL_GroupGetName(int32_t group, const char** out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const AudioGroup* found = Groups().Find(group);
    *out = found ? found->Name.c_str() : kUndefinedName;
    return KVAL_RESULT_OK;
}

int KVAL_GroupGetFileName(int32_t group, const char** out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const AudioGroup* found = Groups().Find(group);
    *out = found ? found->FileName.c_str() : kUndefinedName;
    return KVAL_RESULT_OK;
}

int KVAL_GroupGetGain(int32_t group, float* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const AudioGroup* found = Groups().Find(group);
    if (!found) {
        return NoGroup();
    }
    *out = found->Gain.Get();
    return KVAL_RESULT_OK;
}

int KVAL_GroupSetGain(int32_t group, float gain, int32_t milliseconds)
{
    // The group is looked up here because the manager's SetGain is called without looking at a
    // result.
    if (!Groups().Find(group)) {
        return NoGroup();
    }
    // A gain of -0.5 over -20 milliseconds becomes gain 0 over 0 milliseconds.
    Groups().SetGain(group, KVAL_AtLeast(gain, 0.0f), double(milliseconds > 0 ? milliseconds : 0));
    return KVAL_RESULT_OK;
}

// Unlike the gain and state getters, this does not refuse an unknown id: the manager's answer is
// passed on with an OK result.
int KVAL_GroupGetLoadProgress(int32_t group, double* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = Groups().GetLoadProgress(group);
    return KVAL_RESULT_OK;
}

// The value is a state number and not a yes or no, so callers have to compare it with 2 instead of
// testing for nonzero.
int KVAL_GroupIsLoaded(int32_t group, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const AudioGroup* found = Groups().Find(group);
    if (!found) {
        return NoGroup();
    }
    *out = int32_t(found->State);
    return KVAL_RESULT_OK;
}

int KVAL_GroupLoad(int32_t group, void* data)
{
    // The pointer travels through the manager as a 64-bit number, and KVAL_GroupPopReleasedData
    // turns such a number back into a pointer. The step through uintptr_t keeps the conversion
    // valid where pointers are 32 bits wide.
    if (!Groups().Load(group, uint64_t(reinterpret_cast<uintptr_t>(data)))) {
        return KVAL_Fail(KVALMessage::GroupLoadFailed);
    }
    return KVAL_RESULT_OK;
}

int KVAL_GroupUnload(int32_t group)
{
    if (!Groups().Unload(group)) {
        return KVAL_Fail(KVALMessage::GroupUnloadFailed);
    }
    return KVAL_RESULT_OK;
}

// The id is not looked up, and the result is OK whether or not a voice was stopped.
int KVAL_GroupStopAll(int32_t group)
{
    Audio_StopGroupVoices(group);
    return KVAL_RESULT_OK;
}

int KVAL_GroupPopLoaded(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    // Takes one id per call, so a caller repeats until nothing is pending. A negative id means an
    // empty queue, and out is then left unwritten.
    const int32_t id = Groups().PopLoaded();
    if (id < 0) {
        return KVAL_RESULT_NOTHING_PENDING;
    }
    *out = id;
    return KVAL_RESULT_OK;
}

int KVAL_GroupPopReleasedData(void** out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    const uint64_t context = Groups().PopReleasedContext();
    // Zero means that nothing waits, so a group loaded with null data cannot be told apart from an
    // empty queue.
    if (context == 0) {
        return KVAL_RESULT_NOTHING_PENDING;
    }
    *out = reinterpret_cast<void*>(uintptr_t(context));
    return KVAL_RESULT_OK;
}
