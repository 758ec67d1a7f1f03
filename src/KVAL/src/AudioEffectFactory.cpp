// Makes a bus effect from its type number.
#include "KVAL/src/AudioEffectFactory.h"
#include "KVAL/src/Effects/BitcrusherEffect.h"
#include "KVAL/src/Effects/CompressorEffect.h"
#include "KVAL/src/Effects/DelayEffect.h"
#include "KVAL/src/Effects/EQEffect.h"
#include "KVAL/src/Effects/GainEffect.h"
#include "KVAL/src/Effects/HPF2Effect.h"
#include "KVAL/src/Effects/HiShelfEffect.h"
#include "KVAL/src/Effects/LPF2Effect.h"
#include "KVAL/src/Effects/LoShelfEffect.h"
#include "KVAL/src/Effects/PeakEQEffect.h"
#include "KVAL/src/Effects/Reverb1Effect.h"
#include "KVAL/src/Effects/TremoloEffect.h"

namespace {

// Values per type, in type order: bypass, then the parameters of the type's script struct.
constexpr uint32_t kParameterCounts[] = {
    5,  // bitcrusher: gain, factor, resolution, mix
    4,  // delay: time, feedback, mix
    2,  // gain: gain
    3,  // high-pass: cutoff, q
    3,  // low-pass: cutoff, q
    4,  // reverb: size, damp, mix
    5,  // tremolo: rate, intensity, offset, shape
    4,  // peak: freq, q, gain
    4,  // high shelf: freq, q, gain
    4,  // low shelf: freq, q, gain
    1,  // equaliser: its bands are effects of their own
    7,  // compressor: ingain, threshold, ratio, attack, release, outgain
};
constexpr uint32_t kTypeCount = uint32_t(sizeof kParameterCounts / sizeof kParameterCounts[0]);
static_assert(kTypeCount == uint32_t(AudioEffectType::Compressor) + 1, "one count per effect type");

}  // namespace

uint32_t AudioEffect_ParameterCount(uint32_t type) { return type < kTypeCount ? kParameterCounts[type] : 0; }

std::shared_ptr<AudioEffect> CreateAudioEffect(uint32_t type, const double* parameters, uint32_t count,
                                               const DeviceFormat& format)
{
    const EffectParams params(parameters, count);
    switch (AudioEffectType(type)) {
    case AudioEffectType::Bitcrusher: return std::make_shared<BitcrusherEffect>(params);
    case AudioEffectType::Delay: return std::make_shared<DelayEffect>(params, format);
    case AudioEffectType::Gain: return std::make_shared<GainEffect>(params);
    case AudioEffectType::HPF2: return std::make_shared<HPF2Effect>(params, format);
    case AudioEffectType::LPF2: return std::make_shared<LPF2Effect>(params, format);
    case AudioEffectType::Reverb1: return std::make_shared<Reverb1Effect>(params, format);
    case AudioEffectType::Tremolo: return std::make_shared<TremoloEffect>(params, format);
    case AudioEffectType::PeakEQ: return std::make_shared<PeakEQEffect>(params, format);
    case AudioEffectType::HiShelf: return std::make_shared<HiShelfEffect>(params, format);
    case AudioEffectType::LoShelf: return std::make_shared<LoShelfEffect>(params, format);
    case AudioEffectType::EQ: return std::make_shared<EQEffect>(params);
    case AudioEffectType::Compressor: return std::make_shared<CompressorEffect>(params, format);
    }
    return nullptr;
}
