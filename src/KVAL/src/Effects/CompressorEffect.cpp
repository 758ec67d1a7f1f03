// A feed-forward peak compressor with a hard knee, linked across channels.
#include "KVAL/src/Effects/CompressorEffect.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDefaultInGain = 1.0;
constexpr double kDefaultThreshold = 0.125;
// Keeps the logarithm in Process finite: 0.001 is -60 dB.
constexpr double kMinThreshold = 0.001;
constexpr double kDefaultRatio = 4.0;
constexpr double kDefaultAttack = 0.05;
constexpr double kMinAttack = 0.001;
constexpr double kMaxAttack = 0.1;
constexpr double kDefaultRelease = 0.25;
constexpr double kMinRelease = 0.01;
constexpr double kMaxRelease = 1.0;
constexpr double kDefaultOutGain = 1.0;

double Initial(const EffectParams& params, uint32_t index, double fallback, double low, double high)
{
    return EffectParam_Clamp(params.Get(index, fallback), low, high, fallback);
}
}  // namespace

// The follower is built from m_Attack and m_Release, so both must stay declared before it in the
// class.
CompressorEffect::CompressorEffect(const EffectParams& params, const DeviceFormat& format)
    : m_InGain(Initial(params, kParamInGain, kDefaultInGain, 0.0, kEffectParamMax)),
      m_Threshold(Initial(params, kParamThreshold, kDefaultThreshold, kMinThreshold, 1.0)),
      m_Ratio(Initial(params, kParamRatio, kDefaultRatio, 1.0, kEffectParamMax)),
      m_Attack(Initial(params, kParamAttack, kDefaultAttack, kMinAttack, kMaxAttack)),
      m_Release(Initial(params, kParamRelease, kDefaultRelease, kMinRelease, kMaxRelease)),
      m_OutGain(Initial(params, kParamOutGain, kDefaultOutGain, 0.0, kEffectParamMax)),
      m_Follower(EffectParam_SampleRate(format), m_Attack.load(), m_Release.load())
{
    SetBypass(params.Get(kEffectParamBypass, 0.0));
}

// The loudest of the first eight channels drives one reduction for all of them, which keeps their
// balance. Detector settings are read once, so a change takes effect at the next block.
void CompressorEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, kMaxChannels);
    const bool bypassed = IsBypassed();
    // The default 0.125 gives about -18.06 dB.
    const double thresholdDb = 20.0 * std::log10(m_Threshold.load(std::memory_order_relaxed));
    const double ratio = m_Ratio.load(std::memory_order_relaxed);
    m_Follower.SetAttack(m_Attack.load(std::memory_order_relaxed));
    m_Follower.SetRelease(m_Release.load(std::memory_order_relaxed));
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = samples + size_t(f) * size_t(channels);
        const double gIn = m_InGain.Next();
        double t[kMaxChannels] = {};
        double peak = 0.0;
        for (int32_t c = 0; c < n; ++c) {
            // Kept apart from the block, so that a bypassed frame leaves without the input gain.
            t[c] = frame[c] * gIn;
            peak = std::max(peak, std::fabs(t[c]));
        }
        // Silence gives -inf dB, which counts as no excess.
        const double over = 20.0 * std::log10(peak) - thresholdDb;
        // Runs while bypassed too, so the reduction already fits the signal when bypass ends.
        m_Envelope = m_Follower.Process(over > 0.0 ? over : 0.0, m_Envelope);
        if (bypassed) {
            continue;
        }
        // The envelope is the excess in dB, and only 1 / ratio of it is kept: 12 dB over at ratio
        // 4 gives 3 - 12 = -9 dB, a factor of about 0.355. Ratio 1 gives a factor of 1.
        const double reduction = std::pow(10.0, (m_Envelope / ratio - m_Envelope) / 20.0);
        // Steps only on frames that are not bypassed, unlike the input gain, which the detector
        // needs on every frame.
        const double gOut = m_OutGain.Next();
        for (int32_t c = 0; c < n; ++c) {
            frame[c] = float(reduction * t[c] * gOut);
        }
    }
}

void CompressorEffect::UpdateParams(uint32_t index, double value)
{
    switch (index) {
    case kEffectParamBypass: SetBypass(value); break;
    case kParamInGain: m_InGain.SetTarget(EffectParam_Clamp(value, 0.0, kEffectParamMax, m_InGain.GetTarget())); break;
    case kParamThreshold: Store(m_Threshold, value, kMinThreshold, 1.0); break;
    // A ratio below 1 would make the exponent in Process positive and boost loud passages instead
    // of reducing them.
    case kParamRatio: Store(m_Ratio, value, 1.0, kEffectParamMax); break;
    case kParamAttack: Store(m_Attack, value, kMinAttack, kMaxAttack); break;
    case kParamRelease: Store(m_Release, value, kMinRelease, kMaxRelease); break;
    case kParamOutGain: m_OutGain.SetTarget(EffectParam_Clamp(value, 0.0, kEffectParamMax, m_OutGain.GetTarget())); break;
    default: break;
    }
}

// The field's present value is the fallback, so NaN changes nothing. Relaxed order is enough
// because no field's value depends on another's. The load and store are separate steps, so this
// relies on a single writing thread.
void CompressorEffect::Store(std::atomic<double>& field, double value, double low, double high)
{
    field.store(EffectParam_Clamp(value, low, high, field.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}
