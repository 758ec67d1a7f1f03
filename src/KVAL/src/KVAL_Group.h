// The audio library's audio-group operations: sets of assets loaded and unloaded together.
#pragma once

#include <cstdint>

// The next group id; registered assets of that id join it.
int KVAL_GroupCreate(const char* name, const char* fileName, int32_t* out);
int KVAL_GroupGetCount(int32_t* out);
// The slots of the assets of the group id, in slot order (the group need not exist).
int KVAL_GroupGetAssetIds(int32_t group, int32_t* out);
int KVAL_GroupGetNumAssets(int32_t group, int32_t* out);
// "<undefined>" for an unknown group.
int KVAL_GroupGetName(int32_t group, const char** out);
int KVAL_GroupGetFileName(int32_t group, const char** out);
int KVAL_GroupGetGain(int32_t group, float* out);
// Negative and NaN gains become 0, negative times apply at once.
int KVAL_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
int KVAL_GroupGetLoadProgress(int32_t group, double* out);
// Writes the group's state (2 is loaded).
int KVAL_GroupIsLoaded(int32_t group, int32_t* out);
// 4 unless the group exists, has assets and is not loaded; data is the group file's image.
int KVAL_GroupLoad(int32_t group, void* data);
// 4 for group 0, an unknown group or one not loaded.
int KVAL_GroupUnload(int32_t group);
int KVAL_GroupStopAll(int32_t group);
// 8 without text when nothing waits.
int KVAL_GroupPopLoaded(int32_t* out);
int KVAL_GroupPopReleasedData(void** out);
