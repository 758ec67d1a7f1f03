// An attack/release follower of a level, with one-pole coefficients per time constant.
#pragma once

#include <cstdint>

class EnvelopeFollower {
public:
    EnvelopeFollower(int32_t sampleRate, double attackTime, double releaseTime);

    // Recompute their coefficient only when the time differs from the stored one.
    void SetAttack(double time);
    void SetRelease(double time);
    // Rises toward input with the attack coefficient, falls with the release one.
    double Process(double input, double previous) const
    {
        const double coef = input > previous ? m_AttackCoef : m_ReleaseCoef;
        return input + (previous - input) * coef;
    }

    double GetAttackCoef() const { return m_AttackCoef; }
    double GetReleaseCoef() const { return m_ReleaseCoef; }

private:
    double m_AttackCoef = 0.0;
    int32_t m_AttackRate;
    double m_ReleaseCoef = 0.0;
    int32_t m_ReleaseRate;
    double m_AttackTime = -1.0;
    double m_ReleaseTime = -1.0;
};
