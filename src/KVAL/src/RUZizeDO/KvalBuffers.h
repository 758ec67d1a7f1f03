// Buffer records of the current context: making, filling and deleting them, and the two makers from
// memory (PCM samples and a RIFF/WAVE image).
#pragma once

#include <cstdint>

struct ALbuffer;

void kvalGenBuffers(int32_t count, uint32_t* names);
void kvalDeleteBuffers(int32_t count, const uint32_t* names);
// The buffer keeps its own copy of the samples, so the caller may free or reuse its memory.
void kvalBufferData(uint32_t name, uint32_t format, const void* data, int32_t size, int32_t frequency);
ALbuffer* kvalFindBuffer(uint32_t name);

// A buffer of 8- or 16-bit mono or stereo samples; 0 when refused.
uint32_t kvalCreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits, float frequency);
// A buffer from a PCM RIFF/WAVE image; 0 for anything else or a damaged image.
uint32_t kvalCreateBufferFromWavImage(const void* data, int32_t size);
