// The audio library's sync-group operations: tracks that play, pause and stop together.
#pragma once

#include <cstdint>

// The new group's index, -1 without an engine.
int KVAL_SyncGroupCreate(bool loop, int32_t* out);
int KVAL_SyncGroupFree(int32_t sync);
// The asset must exist (5) and its audio group be loaded (4); writes the new track's index.
int KVAL_SyncGroupAddSound(int32_t sync, int32_t asset, int32_t* outTrack);
int KVAL_SyncGroupPlay(int32_t sync);
int KVAL_SyncGroupPause(int32_t sync);
int KVAL_SyncGroupResume(int32_t sync);
int KVAL_SyncGroupStop(int32_t sync);
int KVAL_SyncGroupGetPlaybackPosition(int32_t sync, float* out);
int KVAL_SyncGroupIsPaused(int32_t sync, bool* out);
// Playing or paused.
int KVAL_SyncGroupIsPlaying(int32_t sync, bool* out);
