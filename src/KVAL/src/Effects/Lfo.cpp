// A low-frequency oscillator reading one of five shared wavetables by its phase.
#include "KVAL/src/Effects/Lfo.h"
#include "KVAL/src/Effects/EffectParams.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxFrequency = 20.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

struct Wavetables {
    double Values[Lfo::kShapeCount][Lfo::kTableSize];

    Wavetables()
    {
        for (int32_t i = 0; i < Lfo::kTableSize; ++i) {
            const double x = i * 0.001953125;
            Values[0][i] = 1.0 - x;
            Values[1][i] = x;
            Values[2][i] = (std::sin(kTwoPi * x - kHalfPi) + 1.0) / 2.0;
            Values[3][i] = x < 0.5 ? 0.0 : 1.0;
            Values[4][i] = x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
        }
    }
};

// Built once, on first use; the static's initialisation is thread-safe.
const Wavetables& Lfo_Tables()
{
    static const Wavetables tables;
    return tables;
}

// Brings a phase into [0, 1); a non-finite one restarts at 0.
double WrapPhase(double phase)
{
    if (!std::isfinite(phase)) {
        return 0.0;
    }
    phase -= std::floor(phase);
    return phase < 1.0 ? phase : 0.0;
}
}  // namespace

Lfo::Lfo() { Lfo_Tables(); }

void Lfo::SetFrequency(double frequency)
{
    m_Frequency = EffectParam_Clamp(frequency, 0.0, kMaxFrequency, m_Frequency);
    m_Increment = m_Frequency / m_SampleRate;
}

void Lfo::SetSampleRate(int32_t rate)
{
    m_SampleRate = EffectParam_SampleRate(DeviceFormat{uint32_t(std::max(rate, 0)), 0});
    m_Increment = m_Frequency / m_SampleRate;
}

void Lfo::SetShape(double shape) { m_Shape = int32_t(EffectParam_Clamp(shape, 0.0, kShapeCount - 1, m_Shape)); }

void Lfo::SetPhase(double phase, bool addOffset) { m_Phase = WrapPhase(addOffset ? phase + m_Offset : phase); }

void Lfo::SetOffset(double offset)
{
    if (std::isnan(offset)) {
        return;
    }
    m_Phase = WrapPhase(m_Phase + offset - m_Offset);
    m_Offset = offset;
}

double Lfo::Next()
{
    const double* table = Lfo_Tables().Values[m_Shape];
    const double k = m_Phase * kTableSize;
    const int32_t i = std::clamp(int32_t(k), 0, kTableSize - 1);
    const double f = k - i;
    const double v = table[i] + (table[(i + 1) % kTableSize] - table[i]) * f;
    m_Phase += m_Increment;
    // The increment is at most 20 / 1 cycles, so this ends within a few steps.
    while (m_Phase >= 1.0) {
        m_Phase -= 1.0;
    }
    return v;
}
