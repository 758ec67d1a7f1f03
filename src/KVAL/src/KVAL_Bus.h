// The audio library's bus and effect operations, and the output's sample rate.
#pragma once

#include <cstdint>

int KVAL_BusCreate(int32_t* out);
// The main bus (0) is refused (4) even before the start; without a graph other handles give 0.
int KVAL_BusDestroy(int32_t bus);
// Moves the bus's emitters to the main bus; the main bus itself is refused (4).
int KVAL_BusClearEmitters(int32_t bus);
// The active emitters routed to the bus, by increasing index.
int KVAL_BusGetEmitterIds(int32_t bus, int32_t* out);
// How many ids KVAL_BusGetEmitterIds writes.
int KVAL_BusGetNumEmitters(int32_t bus, int32_t* out);
// Parameter 0 is bypass (0.0 or 1.0), 1 the gain; others are refused (4).
int KVAL_BusGetParameter(int32_t bus, int32_t param, double* out);
int KVAL_BusSetParameter(int32_t bus, int32_t param, double value);
// -1 for an empty slot or one outside 0 to 7.
int KVAL_BusGetEffect(int32_t bus, int32_t slot, int32_t* out);
int KVAL_BusSetEffect(int32_t bus, int32_t slot, int32_t effect);
// Slot 8 or more: 7; an empty or negative slot: 4.
int KVAL_BusClearEffect(int32_t bus, int32_t slot);

// Makes an effect of the type from params (one double per value of the type, bypass first; null takes
// every default) and writes its handle; 7 and -1 for an unknown type.
int KVAL_EffectCreate(int32_t type, const void* params, int32_t* out);
int KVAL_EffectFree(int32_t effect);
int KVAL_EffectSetParameter(int32_t effect, int32_t param, double value);
// Band index of the equaliser, 0 to 7 (7 outside); a handle that names no effect clears the band.
int KVAL_EffectSetChild(int32_t effect, int32_t index, int32_t child);
int KVAL_EngineGetSampleRate(int32_t* out);
