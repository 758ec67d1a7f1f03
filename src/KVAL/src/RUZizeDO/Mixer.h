// Mixing one block of the current context's playing sources into a device's output, and advancing
// the sources by the block afterwards.
#pragma once

#include <cstdint>

struct ALCdevice_struct;

// Mixes frames into output (interleaved samples of the device Format).
void Mixer_MixBlock(ALCdevice_struct* device, void* output, uint32_t frames, bool ramp);
// Advances every playing source by frames; sources that ended are released.
void Mixer_AdvanceSources(ALCdevice_struct* device, uint64_t frames);
// After a device change: advances the sources by the time that passed without output.
void Device_CatchUp(ALCdevice_struct* device, uint32_t frames);

// Adds one source's resampled frames onto the device channels, ramping each gain over rampLength.
void Mixer_MixChannels(const ALCdevice_struct* device, int32_t sourceChannels, const float* input,
                       int32_t deviceChannels, float* output, const float* previousGains, const float* targetGains,
                       int32_t rampLength, int32_t outputOffset, int32_t frames);
// How much of source channel c reaches output o.
float Mixer_ChannelSpread(const ALCdevice_struct* device, int32_t sourceChannels, int32_t deviceChannels, int32_t c,
                          int32_t o);
