// A per-channel reverberator of damped combs and series allpasses.
#include "KVAL/src/Effects/Reverb1Effect.h"
#include "KVAL/src/KVALPlatform.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace {
// Feeds each channel's input through parallel combs, sums them, passes the sum through allpasses
// in series and mixes the result with the dry sample. SetDeviceFormat builds, keeps or frees whole
// channels, then pushes the current feedback and damping into the new ones. Process works in
// chunks and hands each prepared channel to RunFilters. Size and damp changes reach the prepared
// channels at once, while a mix change glides.
constexpr double kDefaultSize = 0.7;
constexpr double kDefaultDamp = 0.1;
constexpr double kDefaultMix = 0.35;
// The tunings are counted in samples at this rate and scaled to the device's.
constexpr double kTuningRate = 44100.0;
// The odd channels' filters are this many samples longer, which spreads the stereo image.
constexpr int32_t kStereoSpread = 23;
constexpr int32_t kCombTunings[Reverb1Effect::kCombsPerChannel] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int32_t kAllpassTunings[Reverb1Effect::kAllpassesPerChannel] = {556, 441, 341, 225};
// Size 0 to 1 maps to comb feedback 0.7 to 0.98, damp 0 to 1 to damping 0 to 0.4 (single precision).
constexpr float kRoomScale = 0.2800000011920929f;
constexpr float kRoomOffset = 0.699999988079071f;
constexpr float kDampScale = 0.4000000059604645f;
constexpr float kAllpassFeedback = 0.5f;
constexpr float kInputGain = 0.014999999664723873f;
// MXCSR's flush-to-zero (results) and denormals-are-zero (operands) bits.
constexpr uint32_t kFlushDenormalModes = 0x8040;

// At 48 kHz a comb tuning of 1116 becomes round(1116 * 48000 / 44100) = 1215 samples. The floor of
// 1 keeps a delay line from having no samples at a very low or zero rate.
int32_t ScaledSize(int32_t tuning, double scale) { return std::max(int32_t(std::round(tuning * scale)), 1); }

float* NewBuffer(int32_t size) { return static_cast<float*>(KVAL_Alloc(size_t(size) * sizeof(float))); }
}  // namespace

Reverb1Effect::Reverb1Effect(const EffectParams& params, const DeviceFormat& format) : m_Mix(0.0f)
{
    SetBypass(params.Get(kEffectParamBypass, 0.0));
    SetSize(params.Get(kParamSize, kDefaultSize));
    SetDamp(params.Get(kParamDamp, kDefaultDamp));
    m_Mix.SetValue(float(EffectParam_Clamp(params.Get(kParamMix, kDefaultMix), 0.0, 1.0, kDefaultMix)));
    // Comes last because size and damp must already be set: no channel exists during the earlier
    // calls, so this one both builds the filters and gives them their feedback and damping.
    SetDeviceFormat(format);
}

Reverb1Effect::~Reverb1Effect()
{
    for (int32_t c = 0; c < kMaxChannels; ++c) {
        FreeChannel(c);
    }
}

void Reverb1Effect::SetDeviceFormat(const DeviceFormat& format)
{
    const int32_t oldCount = m_ChannelCount;
    int32_t newCount = int32_t(std::min<uint32_t>(format.Channels, kMaxChannels));
    // Capped before the cast, since a rate above INT32_MAX would not fit.
    const int32_t rate = int32_t(std::min<uint32_t>(format.SampleRate, INT32_MAX));
    const double scale = rate / kTuningRate;
    const bool rateChanged = rate != m_SampleRate;
    // Going from 2 to 6 channels at the same rate builds only channels 2 to 5; a new rate starts
    // from 0, since every delay length depends on it.
    for (int32_t c = rateChanged ? 0 : oldCount; c < newCount; ++c) {
        FreeChannel(c);
        BuildChannel(c, scale);
        // BuildChannel either fills a channel or leaves it empty, so the first comb's buffer
        // stands for all of the channel's filters.
        if (!m_Combs[c * kCombsPerChannel].Buffer) {
            // Out of memory: the channels from here on are not prepared and pass through.
            newCount = c;
            break;
        }
    }
    // Rebuilt filters start from default values and need the current settings; the range is passed
    // in because m_ChannelCount still holds the old count.
    ApplyToCombs(rateChanged ? 0 : oldCount, newCount);
    // After a drop from 6 to 2 channels this frees 2 to 5; after a failed build it also clears old
    // channels whose buffers were sized for the former rate.
    for (int32_t c = newCount; c < std::max(oldCount, newCount); ++c) {
        FreeChannel(c);
    }
    m_SampleRate = rate;
    m_ChannelCount = newCount;
}

// Overwrites the filters without freeing them, so the caller must run FreeChannel first. One
// failed allocation undoes the whole channel.
void Reverb1Effect::BuildChannel(int32_t channel, double scale)
{
    const int32_t spread = channel % 2 == 1 ? kStereoSpread : 0;
    bool failed = false;
    for (int32_t i = 0; i < kCombsPerChannel; ++i) {
        CombFilter& comb = m_Combs[channel * kCombsPerChannel + i];
        comb = CombFilter{};
        comb.Size = ScaledSize(kCombTunings[i] + spread, scale);
        comb.Buffer = NewBuffer(comb.Size);
        failed = failed || !comb.Buffer;
    }
    for (int32_t i = 0; i < kAllpassesPerChannel; ++i) {
        AllpassFilter& allpass = m_Allpasses[channel * kAllpassesPerChannel + i];
        allpass = AllpassFilter{};
        allpass.Size = ScaledSize(kAllpassTunings[i] + spread, scale);
        allpass.Buffer = NewBuffer(allpass.Size);
        failed = failed || !allpass.Buffer;
    }
    if (failed) {
        FreeChannel(channel);
    }
}

// Resetting the structs drops the freed pointers, so a later call for the same channel, as from
// the destructor, can't free a buffer twice.
void Reverb1Effect::FreeChannel(int32_t channel)
{
    for (int32_t i = 0; i < kCombsPerChannel; ++i) {
        CombFilter& comb = m_Combs[channel * kCombsPerChannel + i];
        KVAL_Free(comb.Buffer);
        comb = CombFilter{};
    }
    for (int32_t i = 0; i < kAllpassesPerChannel; ++i) {
        AllpassFilter& allpass = m_Allpasses[channel * kAllpassesPerChannel + i];
        KVAL_Free(allpass.Buffer);
        allpass = AllpassFilter{};
    }
}

void Reverb1Effect::ApplyToCombs(int32_t firstChannel, int32_t endChannel)
{
    const float feedback = std::clamp(m_RoomFeedback, 0.0f, 1.0f);
    const float damp1 = std::clamp(m_Damping, 0.0f, 1.0f);
    for (int32_t c = firstChannel; c < endChannel; ++c) {
        for (int32_t i = 0; i < kCombsPerChannel; ++i) {
            CombFilter& comb = m_Combs[c * kCombsPerChannel + i];
            comb.Feedback = feedback;
            comb.Damp1 = damp1;
            comb.Damp2 = 1.0f - damp1;
        }
        for (int32_t i = 0; i < kAllpassesPerChannel; ++i) {
            m_Allpasses[c * kAllpassesPerChannel + i].Feedback = kAllpassFeedback;
        }
    }
}

void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, m_ChannelCount);
    const bool bypassed = IsBypassed();
    float wet[kChunkFrames];
    float tail[kChunkFrames];
    for (int32_t first = 0; first < frames; first += kChunkFrames) {
        const int32_t count = std::min(kChunkFrames, frames - first);
        for (int32_t f = 0; f < count; ++f) {
            // Stepped here, once per frame, because all channels must share one mix value for a
            // frame.
            const float mix = m_Mix.Next();
            // Bypass only zeroes the wet share: the filters still run, so their tails are up to
            // date when bypass ends.
            wet[f] = bypassed ? 0.0f : mix;
        }
        // The channels' filters are independent, so each channel runs the chunk on its own with its
        // filters in locals, where no sample store can alias them.
        for (int32_t c = 0; c < n; ++c) {
            float* sample = samples + size_t(first) * size_t(channels) + c;
            RunFilters(sample, channels, count, c, tail);
            for (int32_t f = 0; f < count; ++f, sample += channels) {
                *sample = (1.0f - wet[f]) * *sample + tail[f] * wet[f];
            }
        }
    }
}

void Reverb1Effect::RunFilters(const float* samples, int32_t stride, int32_t frames, int32_t channel, float* tail)
{
    // Zero and denormal values inside the filters count as 0 (a dying tail would otherwise slow the
    // mixing thread); the processor's flush modes do it for every operand and result at no cost.
    const uint32_t mode = _mm_getcsr();
    _mm_setcsr(mode | kFlushDenormalModes);
    CombFilter combs[kCombsPerChannel];
    AllpassFilter allpasses[kAllpassesPerChannel];
    std::copy_n(&m_Combs[channel * kCombsPerChannel], kCombsPerChannel, combs);
    std::copy_n(&m_Allpasses[channel * kAllpassesPerChannel], kAllpassesPerChannel, allpasses);
    for (int32_t f = 0; f < frames; ++f, samples += stride) {
        const float in = *samples * kInputGain;
        float sum = 0.0f;
        for (CombFilter& comb : combs) {
            sum += comb.Process(in);
        }
        float v = sum;
        for (AllpassFilter& allpass : allpasses) {
            v = allpass.Process(v);
        }
        tail[f] = v;
    }
    // Processing changed the local copies, so their state has to go back or the next chunk would
    // resume from stale values.
    std::copy_n(combs, kCombsPerChannel, &m_Combs[channel * kCombsPerChannel]);
    std::copy_n(allpasses, kAllpassesPerChannel, &m_Allpasses[channel * kAllpassesPerChannel]);
    // The control register belongs to the thread, so the caller's floating-point modes are put
    // back.
    _mm_setcsr(mode);
}

void Reverb1Effect::UpdateParams(uint32_t index, double value)
{
    switch (index) {
    case kEffectParamBypass: SetBypass(value); break;
    case kParamSize: SetSize(value); break;
    case kParamDamp: SetDamp(value); break;
    // Glides over the ramp's 720 frames, unlike the constructor's SetValue, which starts at the
    // full mix.
    case kParamMix: m_Mix.SetTarget(float(EffectParam_Clamp(value, 0.0, 1.0, m_Mix.GetTarget()))); break;
    default: break;
    }
}

void Reverb1Effect::SetSize(double size)
{
    m_Size = EffectParam_Clamp(size, 0.0, 1.0, m_Size);
    // The default size 0.7 gives 0.7 * 0.28 + 0.7 = 0.896; the largest result, 0.98, stays below 1
    // so the echoes die away.
    m_RoomFeedback = float(m_Size * double(kRoomScale) + double(kRoomOffset));
    ApplyToCombs(0, m_ChannelCount);
}

void Reverb1Effect::SetDamp(double damp)
{
    m_Damp = EffectParam_Clamp(damp, 0.0, 1.0, m_Damp);
    m_Damping = float(m_Damp * double(kDampScale));
    ApplyToCombs(0, m_ChannelCount);
}
