// Source calls of the current context: making and deleting sources, their parameters, offsets and
// loop points, play, pause, stop, fading stop, flush and queueing, and the context's distance model.
// Each takes the context lock for its whole length and does nothing without a current context.
#pragma once

#include "KVAL/src/RUZizeDO/ALConstants.h"

#include <cstdint>

// Deleted sources wait on the free list and come back with their names and settings.
void kvalGenSources(int32_t count, uint32_t* names);
void kvalDeleteSources(int32_t count, const uint32_t* names);

// Unknown source names are ignored by the setters; values outside a parameter's range (NaN included)
// raise AL_INVALID_VALUE, unknown parameters AL_INVALID_ENUM.
void kvalSourcef(uint32_t name, uint32_t parameter, float value);
void kvalSource3f(uint32_t name, uint32_t parameter, float x, float y, float z);
void kvalSourcei(uint32_t name, uint32_t parameter, int32_t value);
// Loop points in seconds on the source's current buffer (shared by every source playing it).
void kvalSourced(uint32_t name, uint32_t parameter, double value);
// An unknown name raises AL_INVALID_NAME here and in the getters and flush.
void kvalSourcePtr(uint32_t name, uint32_t parameter, void* pointer);
void kvalSourceSetListenerMask(uint32_t name, uint32_t mask);
void kvalGetSourcef(uint32_t name, uint32_t parameter, float* out);
void kvalGetSourcei(uint32_t name, uint32_t parameter, int32_t* out);
// The states of the listed sources inside one lock, as kvalGetSourcei reads them one by one: an
// unknown name raises AL_INVALID_NAME and leaves its entry as it was.
void kvalGetSourceStatev(int32_t count, const uint32_t* names, int32_t* states);

void kvalSourcePlay(uint32_t name);
// All listed sources change inside one lock, so they start on the same mixing pass.
void kvalSourcePlayv(int32_t count, const uint32_t* names);
void kvalSourcePause(uint32_t name);
void kvalSourcePausev(int32_t count, const uint32_t* names);
void kvalSourceStop(uint32_t name);
void kvalSourceStopv(int32_t count, const uint32_t* names);
// A playing source with sound fades out (stoppedNow false); paused, pending and silent playing ones
// stop at once (stoppedNow true); any other state leaves stoppedNow as it was.
void kvalSourceStopFade(uint32_t name, bool* stoppedNow);
void kvalSourceStopFadev(int32_t count, const uint32_t* names, bool* stoppedNow);
// Drops every queued buffer and waits for new data from position 0.
void kvalSourceFlush(uint32_t name);
void kvalSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers);

// 0 or one of the eight models; the context keeps it (each source's own model decides).
void kvalDistanceModel(uint32_t model);
