// A feedback delay of up to five seconds per channel.
#include "KVAL/src/Effects/DelayEffect.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDefaultTime = 0.2;
constexpr double kMaxTime = 5.0;
constexpr double kDefaultFeedback = 0.5;
constexpr double kDefaultMix = 0.35;

float Initial(const EffectParams& params, uint32_t index, double fallback, double high)
{
    return float(EffectParam_Clamp(params.Get(index, fallback), 0.0, high, fallback));
}

// Brings a negative read position into the line; one beyond its end stays there and reads silence.
int32_t Wrap(int32_t position, int32_t length)
{
    if (position < 0) {
        // The remainder keeps the sign of a negative position, hence the second step: -3 in a
        // length of 10 gives -3, then 7. The outer modulo turns -10 into 0 rather than 10.
        position = (position % length + length) % length;
    }
    return position;
}
}  // namespace

DelayEffect::DelayEffect(const EffectParams& params, const DeviceFormat& format)
    : m_Time(Initial(params, kParamTime, kDefaultTime, kMaxTime)),
      m_Feedback(Initial(params, kParamFeedback, kDefaultFeedback, 1.0)),
      m_Mix(Initial(params, kParamMix, kDefaultMix, 1.0))
{
    SetBypass(params.Get(kEffectParamBypass, 0.0));
    PrepareLine(format);
}

void DelayEffect::SetDeviceFormat(const DeviceFormat& format) { PrepareLine(format); }

// Serves both the constructor and a format change. The line's length and the stored rate must
// change together, since Process turns seconds into frames with that rate.
void DelayEffect::PrepareLine(const DeviceFormat& format)
{
    // The longest time plus the frame the echo lags by, counted in single precision.
    const int32_t frames = 1 - int32_t(std::trunc(float(format.SampleRate) * float(-kMaxTime)));
    m_Line.Resize(int32_t(std::min<uint32_t>(format.Channels, INT32_MAX)), frames);
    m_SampleRate = format.SampleRate;
}

// Each channel's position marks the last frame written. A frame reads the delayed sample first,
// then advances and writes, so the echo comes one frame later than the set time: 0.5 s at 48000 Hz
// gives 24001 frames.
void DelayEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, m_Line.GetChannels());
    const int32_t length = m_Line.GetFrames();
    // The line may have another channel count than the block, so each is indexed with its own
    // stride.
    const int32_t lineStride = m_Line.GetChannels();
    float* line = m_Line.Data();
    int32_t* positions = m_Line.Positions();
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        const double time = m_Time.Next();
        const double feedback = m_Feedback.Next();
        const float mix = m_Mix.Next();
        // Bypass only mutes the echo in the output; the line is still fed and the ramps still
        // move.
        const double wet = bypassed ? 0.0 : mix;
        const double d = m_SampleRate * time;
        const int32_t k = int32_t(d);
        const double fraction = d - k;
        float* frame = samples + size_t(f) * size_t(channels);
        for (int32_t c = 0; c < n; ++c) {
            const float x = frame[c];
            const int32_t r = Wrap(positions[c] - k, length);
            // One frame older than r, for the fractional part of the delay.
            const int32_t r2 = Wrap(r - 1, length);
            // A position beyond a shorter new line reads silence until it wraps.
            const float a = r < length ? line[size_t(r) * lineStride + c] : 0.0f;
            const float b = r2 < length ? line[size_t(r2) * lineStride + c] : 0.0f;
            // The position may come from a longer line, as a resize can keep it; this modulo
            // brings it into range before the write below.
            positions[c] = (positions[c] + 1) % length;
            // A fraction of 0.25 takes three quarters of a and one quarter of the older b.
            const float delayed = float(a + double(b - a) * fraction);
            // With feedback 0.5 a single 1.0 repeats as 0.5, then 0.25; at 1.0 the repeats do not
            // fade.
            line[size_t(positions[c]) * lineStride + c] = float(delayed * feedback + x);
            frame[c] = float(double(float(x * (1.0 - wet))) + delayed * wet);
        }
    }
}

void DelayEffect::UpdateParams(uint32_t index, double value)
{
    switch (index) {
    case kEffectParamBypass: SetBypass(value); break;
    // The fallback is the target, not the gliding value, so NaN does not cut a glide short.
    case kParamTime: m_Time.SetTarget(float(EffectParam_Clamp(value, 0.0, kMaxTime, m_Time.GetTarget()))); break;
    case kParamFeedback: m_Feedback.SetTarget(float(EffectParam_Clamp(value, 0.0, 1.0, m_Feedback.GetTarget()))); break;
    case kParamMix: m_Mix.SetTarget(float(EffectParam_Clamp(value, 0.0, 1.0, m_Mix.GetTarget()))); break;
    default: break;
    }
}
