// The device layer's entry points: devices, contexts, the listener and released sources.
#pragma once

#include <cstdint>

struct ALCcontext;
struct ALCdevice_struct;

// Opens the output device: WASAPI, else the null device (never fails).
ALCdevice_struct* kvalcOpenDevice();
// Opens the null device, whatever the system offers (the fallback above; a benchmark compares both).
ALCdevice_struct* kvalcOpenNullDevice();
bool kvalcCloseDevice(ALCdevice_struct* device);
ALCcontext* kvalcCreateContext(ALCdevice_struct* device);
void kvalcDestroyContext(ALCcontext* context);
bool kvalcMakeContextCurrent(ALCcontext* context);
ALCcontext* kvalcGetCurrentContext();
ALCdevice_struct* kvalcGetContextsDevice(ALCcontext* context);
void kvalcSetContextsDevice(ALCcontext* context, ALCdevice_struct* device);
void kvalcSetCurrentListenerMask(uint32_t mask);
const char* kvalcGetString(ALCdevice_struct* device, uint32_t parameter);
void kvalcGetIntegerv(ALCdevice_struct* device, uint32_t parameter, int32_t size, uint32_t* out);
bool kvalcCaptureCloseDevice(ALCdevice_struct* device);
void kvalcCaptureStart(ALCdevice_struct* device);
void kvalcCaptureSamples(ALCdevice_struct* device, void* buffer, uint32_t samples);

// The current context's listener; failures set the pending error.
void kvalListener3f(uint32_t parameter, float x, float y, float z);
void kvalListenerf(uint32_t parameter, float value);
void kvalListenerfv(uint32_t parameter, const float* values);

// Stores code in the current context's LastError and as the calling thread's pending error.
void KVAL_RaiseError(uint32_t code);
// The calling thread's pending error, cleared.
uint32_t kvalGetError();
const char* kvalGetErrorString(uint32_t code);
