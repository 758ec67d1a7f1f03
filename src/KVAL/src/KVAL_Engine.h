// The audio library's engine-wide settings and information, and the registry of sound assets.
#pragma once

#include "KVAL/src/SoundAsset.h"

#include <cstdint>

// 7 for a model outside 0 to 8 (the model stays); otherwise the device's distance model follows.
int KVAL_EngineSetFalloffModel(int32_t model);
// Always true.
int KVAL_EngineIsAvailable(bool* out);
// The largest index of a filled emitter slot (-1 for none), the table's length and the active ones.
int KVAL_EngineGetNumEmitters(int32_t* highest, int32_t* size, int32_t* active);
int KVAL_DbToLin(double decibels, double* out);
int KVAL_LinToDb(double linear, double* out);

// Stores a new asset in the lowest empty slot (1 when that slot still has a name); the first slot
// given a name keeps it.
int KVAL_SoundAdd(const SoundDescription* description, int32_t* out);
// Gives the asset with that group and index within it new encoded bytes (null for none); 5 for none.
int KVAL_AssetSetData(int32_t groupId, int32_t indexInGroup, const uint8_t* data);
// 7 for a name no asset has.
int KVAL_Find(const char* name, int32_t* out);
// Assets without placeholders, then buffer sounds, queues and streams.
int KVAL_SoundGetCount(int32_t* out);
// The counted handles in that order; the caller sized out with the count.
int KVAL_SoundList(int32_t* out);
