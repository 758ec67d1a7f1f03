// Linear resampling of a source's buffer in 14-bit fixed point, and the stepper that walks its loop
// and its queued buffers.
#pragma once

#include <cstdint>

struct ALbuffer;
struct ALsource;
struct ALCdevice_struct;

constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionOne = 1u << kFractionBits;
constexpr uint32_t kFractionMask = kFractionOne - 1;
// The largest step: a pitch-and-rate ratio of 64 is far beyond anything audible, and keeps a block's
// advance well inside 32-bit frame counts.
constexpr uint32_t kMaxResampleStep = 64u << kFractionBits;

// The fraction-space increment per output frame: DopplerFactor x Pitch x buffer rate / device rate in
// f32; a negative or NaN product gives 0, a huge one the maximum.
uint32_t Resample_Step(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device);

// The loop in use: its points clamped to the buffer's frames; none when the end is not after the start.
struct LoopRange {
    bool Active = false;
    uint32_t Start = 0;
    uint32_t End = 0;
};
LoopRange Resample_LoopRange(const ALsource* source, const ALbuffer* buffer);

// A position that moved by a step: wraps a crossed loop end by the loop length and walks into the
// queued buffers; false when the data has ended. prevFrame is where the position was before the step.
bool Resample_Wrap(const ALbuffer** buffer, uint64_t* frame, uint64_t prevFrame, const LoopRange& loop);

// Resamples frames output frames (interleaved, the buffer's channel count) from the source's position
// without changing the source; gives the frames produced before the data ended.
using ResampleFunction = int32_t (*)(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                                     const ALCdevice_struct* device);
// The resampler for channels (1 or 2) of bytes (1, 2 or 4) per sample, or null.
ResampleFunction Resample_Find(int32_t channels, int32_t bytes);
