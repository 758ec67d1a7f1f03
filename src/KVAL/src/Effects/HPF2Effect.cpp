// A second-order high-pass filter.
#include "KVAL/src/Effects/HPF2Effect.h"

#include <cmath>

namespace {
// Returns high-pass coefficients divided by a0; the first three sum to 0, which removes a constant
// input, and d.A is not used.
BiquadCoefficients Design(const BiquadDesign& d)
{
    const double a0 = 1.0 + d.Alpha;
    const double b = (1.0 + d.Cw) / 2.0;
    return {b / a0, -(1.0 + d.Cw) / a0, b / a0, -2.0 * d.Cw / a0, (1.0 - d.Alpha) / a0};
}
}  // namespace

HPF2Effect::HPF2Effect(const EffectParams& params, const DeviceFormat& format)
    : BiquadEffect(params, format, Defaults{kDefaultFrequency, kDefaultQ, kDefaultGain}, Design)
{
}
