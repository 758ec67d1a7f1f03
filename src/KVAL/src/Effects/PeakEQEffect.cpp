// A peaking band: a bell of the given linear gain around its frequency.
#include "KVAL/src/Effects/PeakEQEffect.h"

#include <cmath>

namespace {
BiquadCoefficients Design(const BiquadDesign& d)
{
    const double a0 = 1.0 + d.Alpha / d.A;
    return {(1.0 + d.Alpha * d.A) / a0, -2.0 * d.Cw / a0, (1.0 - d.Alpha * d.A) / a0, -2.0 * d.Cw / a0,
            (1.0 - d.Alpha / d.A) / a0};
}
}  // namespace

PeakEQEffect::PeakEQEffect(const EffectParams& params, const DeviceFormat& format)
    : BiquadEffect(params, format, Defaults{kDefaultFrequency, kDefaultQ, kDefaultGain}, Design)
{
}
