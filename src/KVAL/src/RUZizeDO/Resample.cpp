// Linear resampling in 14-bit fixed point.
#include "KVAL/src/RUZizeDO/Resample.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a source's 8-bit, 16-bit or float samples into interleaved floats at the device's rate,
// blending neighbouring frames by a 14-bit fraction. Resample_Find picks the ResampleLinear
// instance for the format. That covers long stretches with RunPlain, and single frames next to a
// loop end or data end with ChooseNext and Lerp, while Resample_Wrap carries the position over
// those edges. The source is only read here, so the caller has to advance it afterwards with the
// same step and loop rules.
constexpr float kFractionScale = 6.1035156e-5f;  // 1/16384
// Unsigned samples are centred on 128 first: 0 becomes -1.0, 128 becomes 0 and 255 becomes about
// 0.992.
constexpr float kU8Scale = 0.0078125f;           // 1/128
constexpr float kS16Scale = 3.0517578e-5f;       // 1/32768
constexpr int kU8Silence = 128;

inline float Sample(const uint8_t* data, uint64_t index) { return float(int(data[index]) - kU8Silence) * kU8Scale; }
inline float Sample(const int16_t* data, uint64_t index) { return float(data[index]) * kS16Scale; }
inline float Sample(const float* data, uint64_t index)
{
    // NaN is unequal to itself and is read as silence, so it cannot spread into the mix.
    const float value = data[index];
    return value == value ? value : 0.0f;
}

// Where the stepper stands: the buffer, the frame in it and the frame interpolated towards.
struct Cursor {
    const ALbuffer* Buffer;
    uint64_t Frame;
    const ALbuffer* NextBuffer;
    uint64_t NextFrame;
};

// The loop end is tested before the data end, so with a loop from 100 to 200 frame 199 blends
// towards frame 100 and not 200. Past the data the next queued buffer is used, and with none the
// last frame blends with itself.
void ChooseNext(Cursor& at, const LoopRange& loop)
{
    if (loop.Active && at.Frame + 1 == loop.End) {
        at.NextBuffer = at.Buffer;
        at.NextFrame = loop.Start;
        return;
    }
    if (at.Frame + 1 < at.Buffer->Frames) {
        at.NextBuffer = at.Buffer;
        at.NextFrame = at.Frame + 1;
        return;
    }
    const ALbuffer* following = at.Buffer->QueueNext;
    const uint64_t excess = at.Frame + 1 - at.Buffer->Frames;
    if (following && excess < following->Frames) {
        at.NextBuffer = following;
        at.NextFrame = excess;
        return;
    }
    at.NextBuffer = at.Buffer;  // the last frame is held
    at.NextFrame = at.Frame;
}

// Both buffers are read as T with C channels, so buffers queued together must share one format.
template <typename T, int C>
inline void Lerp(float* out, const ALbuffer* a, uint64_t fa, const ALbuffer* b, uint64_t fb, float f)
{
    const T* da = static_cast<const T*>(a->Data);
    const T* db = static_cast<const T*>(b->Data);
    for (int c = 0; c < C; ++c) {
        out[c] = (1.0f - f) * Sample(da, fa * C + c) + f * Sample(db, fb * C + c);
    }
}

// Frames produced straight from the buffer while the next frame is the one after: no loop end or data
// end is near, so the inner loop tests nothing.
template <typename T, int C>
int32_t RunPlain(float* out, int32_t frames, const T* data, uint64_t& position, uint32_t step, uint64_t boundary)
{
    // With a boundary of 1000 the limit is frame 999, whose next frame would already be outside.
    const uint64_t limit = (boundary - 1) << kFractionBits;  // positions below it have a plain next frame
    if (position >= limit) {
        return 0;
    }
    int64_t count = frames;
    if (step > 0) {
        // Rounds up to the number of steps that start below the limit. With step 24576 (1.5
        // frames), position 0 and boundary 5 the limit is 65536 and the count 3: frames 0, 1.5 and
        // 3. A step of 0 stays in place, so it fills all the frames.
        count = std::min<int64_t>(count, int64_t((limit - position + step - 1) / step));
    }
    uint64_t p = position;
    if (step == kFractionOne && (p & kFractionMask) == 0) {
        // Equal rates at pitch 1 land on whole frames: the samples themselves, no blend.
        const T* from = data + (p >> kFractionBits) * C;
        for (int64_t i = 0; i < count * C; ++i) {
            out[i] = Sample(from, uint64_t(i));
        }
        position = p + uint64_t(count) * step;
        return int32_t(count);
    }
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t index = (p >> kFractionBits) * C;
        const float f = float(uint32_t(p) & kFractionMask) * kFractionScale;
        for (int c = 0; c < C; ++c) {
            out[i * C + c] = (1.0f - f) * Sample(data, index + c) + f * Sample(data, index + C + c);
        }
        p += step;
    }
    position = p;
    return int32_t(count);
}

template <typename T, int C>
int32_t ResampleLinear(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                       const ALCdevice_struct* device)
{
    const uint32_t step = Resample_Step(source, buffer, device);
    LoopRange loop = Resample_LoopRange(source, buffer);
    uint64_t frame = source->Position;
    uint32_t fraction = source->Fraction & kFractionMask;
    // A position past the data is its end (or the matching place in a queued buffer).
    if (frame >= buffer->Frames && !Resample_Wrap(&buffer, &frame, frame, LoopRange())) {
        return 0;
    }
    int32_t i = 0;
    while (i < frames) {
        // Plain runs stop at the loop end if there is one, otherwise at the data end.
        const uint64_t boundary = loop.Active ? loop.End : buffer->Frames;
        uint64_t position = frame << kFractionBits | fraction;
        const int32_t plain =
            frame + 1 < boundary ? RunPlain<T, C>(out + i * C, frames - i, static_cast<const T*>(buffer->Data),
                                                  position, step, boundary)
                                 : 0;
        uint64_t previous = frame;
        if (plain > 0) {
            i += plain;
            // The frame of the last output, one step back, and not the start of the run:
            // Resample_Wrap needs it to tell whether that step crossed the loop end.
            previous = (position - step) >> kFractionBits;
        } else {
            Cursor at{buffer, frame, nullptr, 0};
            ChooseNext(at, loop);
            Lerp<T, C>(out + i * C, buffer, frame, at.NextBuffer, at.NextFrame, float(fraction) * kFractionScale);
            ++i;
            position += step;
        }
        frame = position >> kFractionBits;
        fraction = uint32_t(position) & kFractionMask;
        const ALbuffer* before = buffer;
        if (!Resample_Wrap(&buffer, &frame, previous, loop)) {
            return i - 1;  // the frame just written is not counted
        }
        // Loop points belong to a buffer, so they are read again after moving to a queued one.
        if (buffer != before) {
            loop = Resample_LoopRange(source, buffer);
        }
    }
    return frames;
}

}  // namespace

// A 44100 Hz buffer on a 48000 Hz device at pitch 1 and no Doppler shift gives 0.91875 x 16384,
// cut to 15052.
uint32_t Resample_Step(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device)
{
    const float product = source->DopplerFactor * source->Pitch * float(buffer->Frequency) /
                          float(device->Frequency) * float(kFractionOne);
    // Written as a negated test so that NaN ends here too; converting it to an integer would be
    // undefined.
    if (!(product > 0.0f)) {
        return 0;
    }
    if (product >= float(kMaxResampleStep)) {
        return kMaxResampleStep;
    }
    return uint32_t(product);
}

LoopRange Resample_LoopRange(const ALsource* source, const ALbuffer* buffer)
{
    LoopRange loop;
    if (!source->Looping) {
        return loop;
    }
    loop.Start = std::min(buffer->LoopStart, buffer->Frames);
    loop.End = std::min(buffer->LoopEnd, buffer->Frames);
    loop.Active = loop.End > loop.Start;
    return loop;
}

bool Resample_Wrap(const ALbuffer** buffer, uint64_t* frame, uint64_t prevFrame, const LoopRange& loop)
{
    // The modulo handles a step longer than the loop: with 100 to 200, frame 200 becomes 100 and
    // frame 350 becomes 150. A position already past the loop end is not pulled back.
    if (loop.Active && *frame >= loop.End && prevFrame < loop.End) {
        *frame = (*frame - loop.End) % (loop.End - loop.Start) + loop.Start;
        return true;
    }
    // Repeats because one step can pass several short buffers, and empty ones are skipped the same
    // way.
    while (*frame >= (*buffer)->Frames) {
        const ALbuffer* following = (*buffer)->QueueNext;
        if (!following) {
            return false;
        }
        *frame -= (*buffer)->Frames;
        *buffer = following;
    }
    return true;
}

ResampleFunction Resample_Find(int32_t channels, int32_t bytes)
{
    static constexpr ResampleFunction kTable[3][5] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {nullptr, ResampleLinear<uint8_t, 1>, ResampleLinear<int16_t, 1>, nullptr, ResampleLinear<float, 1>},
        {nullptr, ResampleLinear<uint8_t, 2>, ResampleLinear<int16_t, 2>, nullptr, ResampleLinear<float, 2>},
    };
    // Keeps the index inside the table. Zero channels and sizes of 0 or 3 bytes are in range but
    // have null entries, so callers must test the result.
    if (channels < 0 || channels > 2 || bytes < 0 || bytes > 4) {
        return nullptr;
    }
    return kTable[channels][bytes];
}
