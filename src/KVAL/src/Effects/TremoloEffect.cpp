// Amplitude modulation by one LFO per channel.
#include "KVAL/src/Effects/TremoloEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Scales each channel by its own LFO, blended with the dry sample by a smoothed intensity. The
// LFOs share rate and shape and differ only in phase: odd channels carry an offset, and a format
// change realigns them all to LFO 0. Channels past the eighth pass through untouched.
constexpr double kDefaultRate = 5.0;
constexpr double kDefaultIntensity = 1.0;
constexpr double kDefaultOffset = 0.0;
constexpr double kDefaultShape = 0.0;
}  // namespace

TremoloEffect::TremoloEffect(const EffectParams& params, const DeviceFormat& format)
{
    for (Lfo& lfo : m_Lfos) {
        lfo.SetSampleRate(EffectParam_SampleRate(format));
    }
    RealignPhases();
    SetBypass(params.Get(kEffectParamBypass, 0.0));
    for (Lfo& lfo : m_Lfos) {
        lfo.SetFrequency(params.Get(kParamRate, kDefaultRate));
    }
    SetOddOffsets(params.Get(kParamOffset, kDefaultOffset));
    for (Lfo& lfo : m_Lfos) {
        lfo.SetShape(params.Get(kParamShape, kDefaultShape));
    }
    m_Intensity.SetValue(EffectParam_Clamp(params.Get(kParamIntensity, kDefaultIntensity), 0.0, 1.0, kDefaultIntensity));
}

void TremoloEffect::SetDeviceFormat(const DeviceFormat& format)
{
    for (Lfo& lfo : m_Lfos) {
        lfo.SetSampleRate(EffectParam_SampleRate(format));
    }
    RealignPhases();
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, kMaxChannels);
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        const double intensity = m_Intensity.Next();
        float* frame = samples + size_t(f) * size_t(channels);
        for (int32_t c = 0; c < n; ++c) {
            // Advances under bypass too, so the modulation has kept its place when bypass ends.
            const double l = m_Lfos[c].Next();
            if (!bypassed) {
                const double x = frame[c];
                // With intensity 0.5 and l = 0 a sample keeps half its level; intensity 0 leaves
                // it as it was and 1 gives x * l.
                frame[c] = float(double(float((1.0 - intensity) * x)) + x * l * intensity);
            }
        }
    }
}

void TremoloEffect::UpdateParams(uint32_t index, double value)
{
    switch (index) {
    case kEffectParamBypass: SetBypass(value); break;
    case kParamRate:
        for (Lfo& lfo : m_Lfos) {
            lfo.SetFrequency(value);
        }
        break;
    case kParamIntensity:
        m_Intensity.SetTarget(EffectParam_Clamp(value, 0.0, 1.0, m_Intensity.GetTarget()));
        break;
    case kParamOffset: SetOddOffsets(value); break;
    case kParamShape:
        for (Lfo& lfo : m_Lfos) {
            lfo.SetShape(value);
        }
        break;
    default: break;
    }
}

void TremoloEffect::RealignPhases()
{
    // Read before the loop writes to LFO 0, whose own offset stays 0. With phase 0.8 and an offset
    // of 0.5, the odd channels wrap to 0.3.
    const double phase = m_Lfos[0].GetPhase();
    for (Lfo& lfo : m_Lfos) {
        lfo.SetPhase(phase, true);
    }
}

void TremoloEffect::SetOddOffsets(double offset)
{
    // std::clamp would let NaN through, so the offsets are left as they are.
    if (std::isnan(offset)) {
        return;
    }
    offset = std::clamp(offset, 0.0, 1.0);
    for (int32_t c = 1; c < kMaxChannels; c += 2) {
        m_Lfos[c].SetOffset(offset);
    }
}
