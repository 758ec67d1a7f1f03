// A low shelf: the given linear gain below its frequency.
#include "KVAL/src/Effects/LoShelfEffect.h"

#include <cmath>

namespace {
// Divides every coefficient by a0. At zero frequency the gain works out to d.A squared, so d.A is
// the square root of the shelf's linear gain; d.A = 1 makes numerator and denominator equal and
// changes nothing.
BiquadCoefficients Design(const BiquadDesign& d)
{
    const double A = d.A;
    const double s = 2.0 * std::sqrt(A) * d.Alpha;
    const double a0 = (A + 1.0) + (A - 1.0) * d.Cw + s;
    return {A * ((A + 1.0) - (A - 1.0) * d.Cw + s) / a0, 2.0 * A * ((A - 1.0) - (A + 1.0) * d.Cw) / a0,
            A * ((A + 1.0) - (A - 1.0) * d.Cw - s) / a0, -2.0 * ((A - 1.0) + (A + 1.0) * d.Cw) / a0,
            ((A + 1.0) + (A - 1.0) * d.Cw - s) / a0};
}
}  // namespace

LoShelfEffect::LoShelfEffect(const EffectParams& params, const DeviceFormat& format)
    : BiquadEffect(params, format, Defaults{kDefaultFrequency, kDefaultQ, kDefaultGain}, Design)
{
}
