// The sync-group operations of the library's face.
#include "KVAL/src/KVAL_SyncGroup.h"

#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/SyncGroup.h"

namespace {

// Checks the arguments of each sync-group call, finds the group by its index and passes the work
// on to it. The index is looked up afresh on every call, so no group pointer is kept between
// calls. A group is created first, given tracks, then played.
int NoSyncGroup() { return KVAL_Fail(KVALMessage::NoSyncGroup); }

// Runs act on the group of the index; the sync text without one.
template <typename Act>
int WithGroup(int32_t sync, Act act)
{
    // act runs only with a group, so on failure the callers' out values stay unwritten.
    SyncGroup* group = SyncGroup_Get(sync);
    if (!group) {
        return NoSyncGroup();
    }
    act(group);
    return KVAL_RESULT_OK;
}

}  // namespace

// The result is OK even when *out receives -1, so callers must check the index too.
int KVAL_SyncGroupCreate(bool loop, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = SyncGroup_Create(loop);
    return KVAL_RESULT_OK;
}

int KVAL_SyncGroupFree(int32_t sync)
{
    // Looked up first only to report an unknown index, since the free call's result is not used.
    if (!SyncGroup_Get(sync)) {
        return NoSyncGroup();
    }
    SyncGroup_Free(sync);
    return KVAL_RESULT_OK;
}

int KVAL_SyncGroupAddSound(int32_t sync, int32_t asset, int32_t* outTrack)
{
    if (!outTrack) {
        return KVAL_ErrorNullParameter();
    }
    // The asset and its audio group are checked before the sync group, so a bad asset is reported
    // first and no track is added.
    const SoundAsset* sound = Audio_FindSoundAsset(asset);
    if (!sound) {
        return KVAL_Fail(KVALMessage::NoAsset);
    }
    if (!Audio_IsGroupLoaded(sound->GroupId)) {
        return KVAL_Fail(KVALMessage::GroupNotLoaded);
    }
    return WithGroup(sync, [&](SyncGroup* group) {
        // The new track is the last one: with two tracks present the count becomes 3 and the index
        // 2.
        group->AddSound(asset);
        *outTrack = int32_t(group->GetTrackCount()) - 1;
    });
}

int KVAL_SyncGroupPlay(int32_t sync)
{
    return WithGroup(sync, [](SyncGroup* group) { group->Play(); });
}

int KVAL_SyncGroupPause(int32_t sync)
{
    return WithGroup(sync, [](SyncGroup* group) { group->Pause(); });
}

int KVAL_SyncGroupResume(int32_t sync)
{
    return WithGroup(sync, [](SyncGroup* group) { group->Resume(); });
}

int KVAL_SyncGroupStop(int32_t sync)
{
    return WithGroup(sync, [](SyncGroup* group) { group->Stop(); });
}

int KVAL_SyncGroupGetPlaybackPosition(int32_t sync, float* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    return WithGroup(sync, [&](SyncGroup* group) { *out = group->GetPlaybackPosition(); });
}

int KVAL_SyncGroupIsPaused(int32_t sync, bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    return WithGroup(sync, [&](SyncGroup* group) { *out = group->GetState() == SyncGroupState::Paused; });
}

int KVAL_SyncGroupIsPlaying(int32_t sync, bool* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    // A paused group answers true here and to the paused query alike; test both to tell them
    // apart.
    return WithGroup(sync, [&](SyncGroup* group) {
        *out = group->GetState() == SyncGroupState::Playing || group->GetState() == SyncGroupState::Paused;
    });
}
