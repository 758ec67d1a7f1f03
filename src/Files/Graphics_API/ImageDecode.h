// What every image decoder shares: pixel blocks, the global texture scale, halving and background decode jobs.
#pragma once

#include <cstdint>
#include <cstring>

// Decoded images are width x height x 4 bytes, rows top to bottom, bytes R, G, B, A.
constexpr int64_t kImageBytesPerPixel = 4;

// A little-endian u32 of image data (headers are little-endian; this machine is too).
inline uint32_t Image_ReadU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Completion of a background decode, called on the worker thread. Pixels are null and the sizes -1
// when decoding failed; otherwise the callback owns the pixels (free them with Image_FreePixels).
using ImageDecodeCallback = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* user);

// The longest side a decoded image may have: the largest texture side Direct3D 11 offers, so no image
// the runner can use is larger. A damaged header that claims more (65407 x 61695) would otherwise
// have its gigapixels of nothing decoded, for minutes, into as many gigabytes.
constexpr int64_t kImageMaxSide = 16384;

// A block of width x height pixels from the memory manager, sized in 64 bits; null for a size that
// is not positive or past kImageMaxSide, or when the allocation fails (no report: a failed
// allocation fails the decode).
uint8_t* Image_AllocPixels(int64_t width, int64_t height, bool clear);
void Image_FreePixels(void* pixels);

// The global texture scale that scaled decodes halve by: 1 at start, a positive power of two.
int32_t Image_GetTextureScale();
void Image_SetTextureScale(int32_t scale);

// Halves the image in place with a 2 x 2 box filter (integer sizes: w / 2 x h / 2).
void Image_HalveInPlace(uint8_t* pixels, int32_t width, int32_t height);
// Halves while the scale is above 1 and both sides are at least 2; sizes are updated.
void Image_ApplyTextureScale(uint8_t* pixels, int32_t* width, int32_t* height, int32_t scale);

// A decoder run by a background job: the data, its size and the job's flag; the sizes are -1 on failure.
using ImageDecodeFunction = uint8_t* (*)(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                                         bool flag);
// Queues a decode on the job manager. False when data, size or callback is missing, there is no job
// manager, or the job could not be queued. The data must stay alive until the callback has run.
// The job manager has no priorities: the priority is accepted and not used.
bool Image_SubmitDecode(ImageDecodeFunction decode, const uint8_t* data, uint32_t size, ImageDecodeCallback callback,
                        void* user, int32_t priority, bool flag);

// Tests: the texture scale back to 1.
void Image_ResetForTests();
