// The audio library's emitter and listener operations.
#pragma once

#include <cstdint>

// The listener's information: its name, mask and index.
struct KVALListenerInfo {
    const char* Name = nullptr;
    int32_t Mask = 0;
    int32_t Index = 0;
};

// The lowest inactive emitter is reset and reused, else a new one appended.
int KVAL_EmitterCreate(int32_t* out);
int KVAL_EmitterExists(int32_t emitter, bool* out);
// Stops its live voices (fading), moves it to the main bus and marks it inactive.
int KVAL_EmitterFree(int32_t emitter);
int KVAL_EmitterGetBus(int32_t emitter, int32_t* out);
int KVAL_EmitterGetGain(int32_t emitter, float* out);
int KVAL_EmitterGetListenerMask(int32_t emitter, int32_t* out);
int KVAL_EmitterGetPitch(int32_t emitter, float* out);
int KVAL_EmitterGetPosition(int32_t emitter, float* out);
int KVAL_EmitterGetVelocity(int32_t emitter, float* out);
int KVAL_EmitterSetBus(int32_t emitter, int32_t bus);
int KVAL_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor);
// Negative and NaN gains become 0, negative times apply at once.
int KVAL_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds);
int KVAL_EmitterSetListenerMask(int32_t emitter, int32_t mask);
// A pitch of 0 or less (or NaN) is stored as 0.
int KVAL_EmitterSetPitch(int32_t emitter, double pitch);
// Sources follow at the next tick.
int KVAL_EmitterSetPosition(int32_t emitter, double x, double y, double z);
int KVAL_EmitterSetVelocity(int32_t emitter, double x, double y, double z);

// One listener, index 0 ("default", mask 1).
int KVAL_ListenerGetCount(int32_t* out);
// Position, velocity, forward and up: 12 floats.
int KVAL_ListenerGetData(int32_t index, float* out);
int KVAL_ListenerGetGain(int32_t index, float* out);
int KVAL_ListenerGetInfo(int32_t index, KVALListenerInfo* out);
int KVAL_ListenerGetGlobalMask(int32_t* out);
int KVAL_ListenerSetGlobalMask(int32_t mask);
int KVAL_ListenerSetGain(int32_t index, float gain);
int KVAL_ListenerSetOrientation(int32_t index, double fx, double fy, double fz, double ux, double uy, double uz);
int KVAL_ListenerSetPosition(int32_t index, double x, double y, double z);
int KVAL_ListenerSetVelocity(int32_t index, double x, double y, double z);
