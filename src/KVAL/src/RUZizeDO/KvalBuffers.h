// Buffer records of the current context: making, filling and deleting them, and the two makers from
// memory (PCM samples and a RIFF/WAVE image).
#pragma once

#include <cstdint>

struct ALbuffer;

struct ALCcontext;

void kvalGenBuffers(int32_t count, uint32_t* names);
// A buffer a source still plays or has queued is refused with AL_INVALID_OPERATION and kept: the mixer
// would read freed samples and walk freed queue links.
void kvalDeleteBuffers(int32_t count, const uint32_t* names);
bool kvalIsBuffer(uint32_t name);
// The buffer points at the caller's samples without copying them (whole frames of an accepted format);
// the caller keeps them alive unless the buffer is flagged as their owner.
void kvalBufferData(uint32_t name, uint32_t format, const void* data, int32_t size, int32_t frequency);
// The buffer frees its samples through the platform allocator when it is deleted.
void kvalBufferFlagOwned(uint32_t name);
void kvalBufferSetName(uint32_t name, const char* label);
ALbuffer* kvalFindBuffer(uint32_t name);
// Frees every buffer of a context that is going away.
void kvalFreeContextBuffers(ALCcontext* context);

// A buffer of 8- or 16-bit mono or stereo samples; 0 when refused.
uint32_t kvalCreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits, float frequency);
// A buffer from a PCM RIFF/WAVE image; 0 for anything else or a damaged image.
uint32_t kvalCreateBufferFromWavImage(const void* data, int32_t size);
